#pragma once
// A three-node Galera cluster of scripts/cluster for a test: started under a directory of the
// build of its own (its own ports, apart from the single test server of scripts/testdb), the
// nodes' connection facts read, and stopped again when the object goes.
#include "testdb.h"

#include <QList>
#include <QString>

class TestCluster
{
public:
    enum class Start { Started, NotInstalled, Failed };

    // buildDir: the folder scripts/cluster keeps the cluster under (<buildDir>/cluster).
    explicit TestCluster(const QString &buildDir);
    ~TestCluster();
    TestCluster(const TestCluster &) = delete;
    TestCluster &operator=(const TestCluster &) = delete;

    // Starts the cluster (empty) and reads the facts of its nodes. NotInstalled when the
    // Galera library is missing; Failed with the script's output in message().
    Start start();
    // Stops every node; false (message() says why) when the script failed.
    bool stop();

    const QList<TestDb::Facts> &nodes() const { return m_nodes; }
    QString message() const { return m_message; }

private:
    bool runScript(const QString &command, int timeoutMs, int *exitCode);

    QString m_buildDir;
    QList<TestDb::Facts> m_nodes;
    QString m_message;
    bool m_started = false;
};

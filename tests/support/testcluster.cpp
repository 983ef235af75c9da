#include "testcluster.h"

#include "testpaths.h"

#include <QProcess>

namespace {
const int nodeCount = 3;
}

TestCluster::TestCluster(const QString &buildDir) : m_buildDir(buildDir) {}

TestCluster::~TestCluster()
{
    if (m_started)
        stop();
}

bool TestCluster::runScript(const QString &command, int timeoutMs, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(VARNEK_SOURCE_DIR "/scripts/cluster"), command, m_buildDir});
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        m_message = QStringLiteral("scripts/cluster %1 did not finish within %2 s: %3")
                        .arg(command).arg(timeoutMs / 1000).arg(QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    m_message = QString::fromLocal8Bit(p.readAll()).trimmed();
    return true;
}

TestCluster::Start TestCluster::start()
{
    m_nodes.clear();
    int code = -1;
    m_started = true;   // a start that failed half-way still leaves nodes to stop
    if (!runScript(QStringLiteral("start"), 240000, &code))
        return Start::Failed;
    if (code == 3) {
        m_started = false;
        return Start::NotInstalled;
    }
    if (code != 0)
        return Start::Failed;
    for (int k = 0; k < nodeCount; ++k) {
        const TestDb::Facts f = TestDb::factsIn(QStringLiteral("%1/cluster/node%2").arg(m_buildDir).arg(k));
        if (!f.valid) {
            m_message = f.error;
            return Start::Failed;
        }
        m_nodes << f;
    }
    return Start::Started;
}

bool TestCluster::stop()
{
    int code = -1;
    const bool ran = runScript(QStringLiteral("stop"), 120000, &code);
    m_started = false;
    return ran && code == 0;
}

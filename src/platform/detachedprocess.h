#pragma once
// Starts a program in a session of its own, detached from the caller: no shell, the argument
// list passed as it stands, standard input and output on /dev/null, no inherited descriptors.
#include <QString>
#include <QStringList>

class DetachedProcess
{
public:
    // Returns the new process's id, or 0 when the program could not be run; then *error says
    // why (missing program, not executable, ...). The process is not a child of the caller.
    // startName, when given, is the name the program sees itself started under (argv[0]).
    static qint64 start(const QString &program, const QStringList &arguments,
                        const QString &workingDirectory = QString(), QString *error = nullptr,
                        const QString &startName = QString());
};

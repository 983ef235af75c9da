#pragma once
// A file that replaces its target only when it is complete. It is written under a private name
// beside the target (same directory, so the final move is one rename on one file system) and
// moved over the target by commit(); if it is dropped without a commit, the private file goes
// and the target is left exactly as it was. A failed backup never truncates an existing one.
#include <QString>
#include <QTemporaryFile>

class CompleteFile
{
public:
    explicit CompleteFile(const QString &target);

    // Creates the private file, open for writing. False with the user's message in *error.
    bool open(QString *error);
    // The private file, for writing to it, or (closed) for a client to write by name.
    QTemporaryFile &part() { return m_part; }
    // Appends data to the open private file; false with the user's message in *error.
    bool write(const QByteArray &data, QString *error);
    // Closes the private file, keeps it owner-only (rw-------) and moves it over the target.
    bool commit(QString *error);

private:
    QString m_target;
    QString m_name;   // as the caller gave it, for messages
    QTemporaryFile m_part;
};

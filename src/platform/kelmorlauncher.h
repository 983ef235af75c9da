#pragma once
// How Varnek starts Kelmor: the executable beside Varnek's own, started directly (no shell),
// detached, in the inherited working directory, with no arguments.
#include <QString>

class KelmorLauncher
{
public:
    // Path of Kelmor beside the running program's executable.
    static QString programPath();
    // Starts it; false when it is missing or cannot be run, *error then says why.
    static bool start(QString *error = nullptr);
};

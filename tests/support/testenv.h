#pragma once
// Per-test environment: a temporary working directory (the INI file lives there), the Chinese
// default locale, and a message-box responder that records every box and answers it.
#include <QDate>
#include <QDir>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "foundation/filedialog.h"
#include "foundation/msgbox.h"

// Makes a fresh temporary directory the working directory while it lives.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Records every message box shown through MsgBox and answers it: with the next queued answer,
// else with the default button (or Ok/Yes when none), else the first custom button.
class MsgBoxRecorder
{
public:
    MsgBoxRecorder();
    ~MsgBoxRecorder();

    // Queues answers, used in order: a standard button, or for ask() the custom index.
    void answer(int button) { m_answers << button; }
    const QList<MsgBox::Request> &boxes() const { return m_boxes; }
    int count() const { return m_boxes.size(); }
    MsgBox::Request last() const { return m_boxes.isEmpty() ? MsgBox::Request() : m_boxes.last(); }
    QStringList texts() const;
    void clear() { m_boxes.clear(); m_answers.clear(); }

private:
    QList<MsgBox::Request> m_boxes;
    QList<int> m_answers;
    MsgBox::Responder m_previous;
};

// Answers every file dialog shown through FileDialog and records what it asked: with the next
// queued answer, else with the fixed answer given at construction (empty = cancelled).
class FileAnswers
{
public:
    explicit FileAnswers(const QString &otherwise = QString());
    ~FileAnswers();
    QStringList answers;
    QString otherwise;
    QList<FileDialog::Request> requests;

private:
    FileDialog::Responder m_previous;
};

// Settings every test's main() should apply: Chinese default locale, application name Varnek,
// and every print kept from the system's printers (PrintSeam::keepFromSystemPrinters).
void initTestEnvironment();

// A date written as yyyy-MM-dd in a table of cases.
inline QDate isoDate(const char *iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

#include <QApplication>
#include <QtTest>

// The tests of one folder (tests/<subsystem>/tst_<name>.cpp) are linked into one program,
// tst_<subsystem>; its first argument names the test to run (CTest registers each as
// <subsystem>.<name> with that argument), the rest go to QTest. Each test registers its entry
// under the <name> of its file; the entry builds the application and runs the test object.
namespace TestSuite {
using Entry = int (*)(int argc, char **argv);
// Registers an entry under the test name taken from the source file (tst_<name>.cpp).
int add(const char *sourceFile, Entry entry);
// The arguments that start this same test again in a child process of the test program.
QStringList childArguments();
} // namespace TestSuite

// The names these macros define are numbered (__COUNTER__): the tests of a folder are compiled in
// batches, several sources in one translation unit, where each test brings its own.
#define VARNEK_TEST_CONCAT_(a, b) a##b
#define VARNEK_TEST_CONCAT(a, b) VARNEK_TEST_CONCAT_(a, b)

// A test whose main() is its own: `static int main_(int argc, char **argv)` registered here.
#define VARNEK_TEST_ENTRY(function)                                                   \
    namespace {                                                                       \
    const int VARNEK_TEST_CONCAT(varnekTestEntry, __COUNTER__) =                      \
        TestSuite::add(__FILE__, &function);                                          \
    }

// main() of a widget test: QApplication, the test environment, then the test object.
#define VARNEK_TEST_MAIN(TestObject) VARNEK_TEST_MAIN_(TestObject, VARNEK_TEST_CONCAT(varnekTestMain, __COUNTER__))
#define VARNEK_TEST_MAIN_(TestObject, function)                                       \
    namespace {                                                                       \
    int function(int argc, char **argv)                                               \
    {                                                                                 \
        QApplication app(argc, argv);                                                 \
        initTestEnvironment();                                                        \
        TestObject tc;                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                    \
        return QTest::qExec(&tc, argc, argv);                                         \
    }                                                                                 \
    }                                                                                 \
    VARNEK_TEST_ENTRY(function)

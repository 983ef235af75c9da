#include "testenv.h"

#include "platform/workbookprocess.h"
#include "printing/printseam.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>

TempWorkDir::TempWorkDir()
    : m_previous(QDir::currentPath())
{
    if (m_dir.isValid())
        QDir::setCurrent(m_dir.path());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(m_previous);
}

MsgBoxRecorder::MsgBoxRecorder()
{
    m_previous = MsgBox::setResponder([this](const MsgBox::Request &r) -> int {
        m_boxes << r;
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (!r.customButtons.isEmpty())
            return r.defaultCustom >= 0 ? r.defaultCustom : 0;
        if (r.defaultButton != QMessageBox::NoButton)
            return r.defaultButton;
        if (r.buttons & QMessageBox::Ok) return QMessageBox::Ok;
        if (r.buttons & QMessageBox::Yes) return QMessageBox::Yes;
        return QMessageBox::Ok;
    });
}

MsgBoxRecorder::~MsgBoxRecorder()
{
    MsgBox::setResponder(m_previous);
}

FileAnswers::FileAnswers(const QString &otherwise)
    : otherwise(otherwise)
{
    m_previous = FileDialog::setResponder([this](const FileDialog::Request &r) {
        requests << r;
        return answers.isEmpty() ? this->otherwise : answers.takeFirst();
    });
}

FileAnswers::~FileAnswers()
{
    FileDialog::setResponder(m_previous);
}

QStringList MsgBoxRecorder::texts() const
{
    QStringList out;
    for (const MsgBox::Request &r : m_boxes)
        out << r.text;
    return out;
}

void initTestEnvironment()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QCoreApplication::setApplicationName(QStringLiteral("Varnek"));
    QCoreApplication::setOrganizationName(QString());
    // No test reaches a system printer: a print that no test redirects goes to a PDF file here,
    // and the printer lists hold only what a test puts in them.
    static QTemporaryDir prints(QDir::tempPath() + QStringLiteral("/varnek-test-prints-XXXXXX"));
    PrintSeam::keepFromSystemPrinters(prints.path());
    // The tests run beside the build's helper programs, not beside the program.
    Workbook::setReaderProgram(QStringLiteral(VARNEK_WORKBOOK_READER));
}

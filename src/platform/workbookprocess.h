#pragma once
// A workbook from outside is read in a process of its own: the helper program varnek-workbook,
// installed beside the program, started with an argument list (no shell) under a limit of its
// address space and of its processor time, and killed when it takes too long on the clock. It
// hands the used range back over a pipe. Whatever a crafted file makes the parsers (our own, or
// FreeXL, which cannot be mended here) do, it happens there: a crash, a limit reached or a time
// out is a refusal of the file (Error::ReaderFailed), never a hang or a crash of the program.
// What the pipe brings is checked as strictly as a file from outside.
#include "platform/workbook.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QProcess;

namespace Workbook {

// The helper's path: set by setReaderProgram(), else "varnek-workbook" beside the executable.
QString readerProgram();
void setReaderProgram(const QString &path);

// The limits of the helper process: its address space, its processor time and its time on the
// clock (the largest workbook read takes some seconds of either).
constexpr qint64 kReaderAddressSpace = qint64(1) << 30;   // 1 GiB
struct ReaderTimes {
    int cpuSeconds = 60;
    int wallSeconds = 180;
};
ReaderTimes readerTimes();
// Tests shorten them, to see a runaway helper end.
void setReaderTimes(const ReaderTimes &times);
// The most the pipe may bring: the most text a worksheet is read with, twice, and the cells.
constexpr qint64 kMaxPipeBytes = 4 * kMaxTotalText + 16 * kMaxCells;

// The helper's side of the pipe: frames of one byte of kind and their data, in the host's
// byte order (both ends are the same program's build on one machine).
namespace Pipe {
QByteArray progressFrame(int permille);
QByteArray resultFrame(const Result &result);
// Reads what the helper wrote: the progress frames found so far (*permille: the last of them;
// *consumed: the bytes they took) and, once the whole output is there, the result. False for
// output that is no such frames, or a result beyond the reader's own bounds (*why says what).
bool readProgress(const QByteArray &out, int *consumed, int *permille);
bool readResult(const QByteArray &out, int from, Result *result, QString *why);
} // namespace Pipe

// The main() of the helper: reads argv[1] (the sheet named argv[2], or the first) and writes
// the frames to standard output.
int readerMain(int argc, char **argv);

// One read in the helper, driven by the event loop: progress() as it goes, finished() once, and
// then result().
class WorkbookProcess : public QObject
{
    Q_OBJECT
public:
    explicit WorkbookProcess(QObject *parent = nullptr);
    ~WorkbookProcess() override;

    void start(const QString &fileName, const QString &sheetName = QString());
    // Ends the helper; finished() follows with Error::Cancelled.
    void cancel();
    bool isRunning() const;
    const Result &result() const { return m_result; }

    // Starts a read and waits for it in a local event loop.
    static Result read(const QString &fileName, const QString &sheetName = QString());

signals:
    void progress(int permille);
    void finished();

private:
    void readOutput();
    void done(Error error, QString detail);

    QPointer<QProcess> m_process;
    QTimer m_clock;
    QByteArray m_out;
    int m_consumed = 0;   // bytes of m_out taken by progress frames
    bool m_running = false;
    Result m_result;
};

} // namespace Workbook

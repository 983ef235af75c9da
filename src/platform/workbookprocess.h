#pragma once
// A workbook from outside is read in a process of its own: the helper program varnek-workbook,
// installed beside the program, started with an argument list (no shell, and without copying the
// program's process) under a limit of its address space and of its processor time, set before it
// reads anything, and killed when it takes too long on the clock. It holds the workbook as an open
// descriptor (kReaderInput; it is given no path; the program opens only a regular file), three
// pipes of the program's as its standard input, output and error, and an environment of nothing
// but the allocator's settings; before it reads it confines itself (readersandbox.h), and then
// says it is ready. It hands the used range back over a pipe. Whatever a crafted file makes the
// parsers (our own, or FreeXL, which cannot be mended here) do, it happens there, confined: a
// crash, a limit reached or a time out is a refusal of the file (Error::ReaderFailed), never a
// hang or a crash of the program. A helper that ends before it said it was ready never read the
// file: the installation is at fault (Error::ReaderMissing). What the pipe brings is checked as
// strictly as a file from outside.
#include "platform/workbook.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace Workbook {

// The descriptor on which the helper finds the workbook, open for reading.
constexpr int kReaderInput = 3;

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
// The most the helper may write to its standard error (a pipe of the program's; a sound helper
// writes there only as it fails: the C library's last words, a sanitizer's report): beyond it the
// read is refused at once. Of a read that failed, the detail tells the start of what it wrote,
// this many characters at most, as one line.
constexpr qint64 kMaxReaderErrorBytes = 64 * 1024;
constexpr int kReaderSaysChars = 400;

// What goes over the pipe: frames of one byte of kind, the length of their data and the data,
// in the host's byte order (both ends are the same program's build on one machine). The helper
// says first that it is ready; the cells go in frames of some tens of kilobytes as it reads
// them, so that the program takes them in while the helper still reads; the result (its outcome
// and the used range) closes.
namespace Pipe {

// The helper's side: writes the frames through `out` (false: the pipe is gone).
class Writer
{
public:
    using Out = std::function<bool(const QByteArray &bytes)>;
    explicit Writer(Out out);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // The first frame: the helper is whole and confined, and reads the workbook from now on.
    // False when the pipe is gone.
    bool ready();
    // How far the read is; sent with the cells, or alone when none came for a while.
    void progress(int permille);
    // One cell at its 1-based worksheet row and column.
    void cell(int row, int column, Cell cell);
    // The cells of a sheet read whole, at their places in the worksheet (empty ones left out).
    void sheet(const Sheet &sheet);
    // The closing frame: the outcome and the used range. False when a write failed.
    bool finish(const Result &result);

private:
    struct Strings;
    bool flush();
    Out m_out;
    QByteArray m_buffer;
    std::unique_ptr<Strings> m_strings;
    int m_cells = -1;   // where the open frame of cells begins in m_buffer, or -1
    bool m_ok = true;
    QElapsedTimer m_sinceWrite;
    int m_permille = -1, m_sentPermille = -1;
};

// The program's side: takes what the helper writes as it comes.
class Reader
{
public:
    Reader();
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Reads the frames the bytes complete. False, from then on, for bytes that are no such
    // frames or that go beyond the reader's own bounds (why() says what): a frame whose head
    // declares more than any frame the helper writes is refused from its head. Each byte is
    // copied once at most, however the bytes come.
    bool feed(const char *data, qint64 size);
    bool feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // Whether the helper said it was ready (its first frame).
    bool isReady() const;
    // The last progress the frames read gave, -1 for none; read, it goes back to -1.
    int takeProgress();
    // Told of each cell as its frame is read (at its 1-based worksheet row and column), before
    // the result is known; finish() still decides whether the read holds.
    using CellWatcher = std::function<void(int row, int column, const Cell &cell)>;
    void setCellWatcher(CellWatcher watcher) { m_watcher = std::move(watcher); }
    // Once the helper has ended: the result that closed its output, the cells laid into the
    // used range. False when the output did not end with one, or a cell lies outside it.
    bool finish(Result *result);
    QString why() const { return m_why; }

private:
    struct State;
    bool bad(const char *what);
    // Reads a frame's head at `at` (its kind, the length of its data): false when no sound
    // helper writes such a frame.
    bool head(const char *at, quint32 *length);
    bool frame(char kind, const char *data, int size);
    std::unique_ptr<State> m_state;
    QString m_why;
    CellWatcher m_watcher;
};

} // namespace Pipe

// The main() of the helper: reads the workbook on kReaderInput (the sheet named argv[1], or the
// first) and writes the frames to standard output.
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
    // Told of each cell as the helper hands it over, while it still reads (see
    // Pipe::Reader::setCellWatcher); set before start().
    void setCellWatcher(Pipe::Reader::CellWatcher watcher) { m_watcher = std::move(watcher); }

    // Starts a read and waits for it in a local event loop.
    static Result read(const QString &fileName, const QString &sheetName = QString());

signals:
    void progress(int permille);
    void finished();

private:
    void readOutput();
    // Collects the helper once it ended and reads what it wrote.
    void reap();
    void stopReading();
    // Takes in what the helper wrote to its standard error so far: false once that is more than
    // kMaxReaderErrorBytes.
    bool takeMessages();
    void stopMessages();
    QString whatItSaid() const;
    // Once the helper's output closed: reap() as soon as it has ended.
    void awaitEnd();
    void stopAwaitingEnd();
    // Ends the helper, if it runs, and collects it.
    void stop();
    void done(Error error, QString detail);

    qint64 m_pid = -1;
    int m_output = -1;   // our end of the helper's standard output
    QPointer<QSocketNotifier> m_notifier;
    QTimer m_clock;
    // Once its output closed: a descriptor that turns readable when the helper has ended
    // (pidfd), or where the system has none, a timer that asks every few milliseconds.
    int m_ended = -1;
    QPointer<QSocketNotifier> m_endNotifier;
    QTimer m_reap;
    std::unique_ptr<Pipe::Reader> m_pipe;
    qint64 m_piped = 0;   // bytes the helper wrote
    int m_messages = -1;   // our end of the helper's standard error
    QPointer<QSocketNotifier> m_messageNotifier;
    QByteArray m_said;   // the start of what it wrote there
    qint64 m_saidBytes = 0;
    bool m_running = false;
    Result m_result;
    Pipe::Reader::CellWatcher m_watcher;
};

} // namespace Workbook

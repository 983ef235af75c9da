#include "platform/workbookprocess.h"

#include "platform/readersandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVector>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Workbook {

namespace {

QString &programOverride()
{
    static QString path;
    return path;
}

ReaderTimes &times()
{
    static ReaderTimes t;
    return t;
}

// Frame kinds.
constexpr char kReady = 'S';
constexpr char kProgress = 'P';
constexpr char kCells = 'C';
constexpr char kResult = 'R';
// A frame of cells is sent once it holds this much.
constexpr int kFrameBytes = 60 * 1024;
// Progress alone is sent when nothing was written for this long.
constexpr qint64 kProgressQuietMs = 100;
// The program takes in what the helper wrote for this long at a time before the event loop
// has its turn again.
constexpr qint64 kSliceMs = 16;
// A cell's flags: its alignment in the low bits, then which strings follow.
constexpr quint8 kAlignBits = 0x07;
constexpr quint8 kHasText = 0x08;
constexpr quint8 kPlainIsText = 0x10;
constexpr quint8 kHasPlain = 0x20;
constexpr quint8 kHasValue = 0x40;
// A string's head (a variable-length number): its low two bits say what follows.
constexpr quint32 kNewString = 0;    // the length in UTF-16 units, the characters
constexpr quint32 kKeptString = 1;   // the same, and the string is numbered for later cells
constexpr quint32 kAgain = 2;        // the number of a string kept before
// The longest outcome text.
constexpr int kMaxDetail = 65536;
// The largest frames a sound helper writes, which a frame's head may declare: a frame of cells
// is closed once it holds kFrameBytes, so it ends with one cell at most beyond that (its row,
// its column, its flags and three strings of at most kMaxCellText characters, each with its
// head); a result holds its outcome, its detail and the used range. A head that declares more
// is refused at once, before any of the frame's data is waited for.
constexpr qint64 kMaxCellBytes = 5 + 5 + 1 + 3 * (5 + 2 * qint64(kMaxCellText));
constexpr qint64 kMaxCellsFrame = kFrameBytes - 1 + kMaxCellBytes;
constexpr qint64 kMaxResultFrame = 4 + 4 + 2 * qint64(kMaxDetail) + 16;

template <typename T>
void put(QByteArray *out, T value)
{
    out->append(reinterpret_cast<const char *>(&value), int(sizeof value));
}

void putNumber(QByteArray *out, quint32 value)
{
    char bytes[5];
    int n = 0;
    do {
        bytes[n] = char(value & 0x7F);
        value >>= 7;
        if (value)
            bytes[n] |= char(0x80);
        ++n;
    } while (value);
    out->append(bytes, n);
}

void putChars(QByteArray *out, const QString &s)
{
    out->append(reinterpret_cast<const char *>(s.constData()), s.size() * 2);
}

// Reads what one frame holds, never beyond it.
class Bytes
{
public:
    Bytes(const char *data, int size) : m_at(data), m_end(data + size) {}
    template <typename T>
    bool get(T *value)
    {
        if (m_end - m_at < qptrdiff(sizeof(T)))
            return false;
        std::memcpy(value, m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    bool number(quint32 *value)
    {
        quint64 v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (m_at == m_end)
                return false;
            const uchar b = uchar(*m_at++);
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (v > 0xFFFFFFFFu)
                    return false;
                *value = quint32(v);
                return true;
            }
        }
        return false;
    }
    bool chars(quint32 length, QString *s)
    {
        if (quint64(m_end - m_at) < quint64(length) * 2)
            return false;
        *s = QString(int(length), Qt::Uninitialized);
        std::memcpy(s->data(), m_at, size_t(length) * 2);
        m_at += qptrdiff(length) * 2;
        return true;
    }
    bool atEnd() const { return m_at == m_end; }

private:
    const char *m_at;
    const char *m_end;
};

bool writeAll(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

// A descriptor of our own, closed once.
void closeFd(int *fd)
{
    if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
    }
}

// Whether the file open on `fd` can be a workbook: a regular file, and not one of the kernel's
// own file systems, whose files only look regular (/proc/self/mem is this process's memory,
// /proc/self/environ its environment, /sys the system's state).
bool isWorkbookFile(int fd)
{
    struct stat st;
    struct statfs fs;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fstatfs(fd, &fs) != 0)
        return false;
    switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
        return false;
    default:
        return true;
    }
}

// The bytes of what the helper wrote to its standard error that are kept, for the detail of a
// read that failed.
constexpr int kKeptMessageBytes = 4 * kReaderSaysChars;

} // namespace

QString readerProgram()
{
    if (!programOverride().isEmpty())
        return programOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("varnek-workbook"));
}

void setReaderProgram(const QString &path)
{
    programOverride() = path;
}

ReaderTimes readerTimes()
{
    return times();
}

void setReaderTimes(const ReaderTimes &t)
{
    times() = t;
}

namespace Pipe {

// The strings sent so far that later cells may name again (a shared string of the workbook, a
// text of the reader's own): by where their characters are, each held here so that no other
// string comes to be there.
struct Writer::Strings {
    QHash<const QChar *, quint32> numbers;
    QVector<QString> held;

    void write(QByteArray *out, const QString &s)
    {
        if (s.isDetached()) {   // no other cell can have it: sent as it is
            putNumber(out, quint32(s.size()) << 2 | kNewString);
            putChars(out, s);
            return;
        }
        const auto it = numbers.constFind(s.constData());
        if (it != numbers.constEnd()) {
            putNumber(out, it.value() << 2 | kAgain);
            return;
        }
        numbers.insert(s.constData(), quint32(held.size()));
        held.append(s);
        putNumber(out, quint32(s.size()) << 2 | kKeptString);
        putChars(out, s);
    }
};

Writer::Writer(Out out) : m_out(std::move(out)), m_strings(new Strings)
{
    m_buffer.reserve(kFrameBytes + 64 * 1024);
    m_sinceWrite.start();
}

Writer::~Writer() = default;

bool Writer::ready()
{
    m_buffer.append(kReady);
    put<quint32>(&m_buffer, 0);
    return flush();
}

bool Writer::flush()
{
    if (m_cells >= 0) {
        const quint32 size = quint32(m_buffer.size() - m_cells - 5);
        std::memcpy(m_buffer.data() + m_cells + 1, &size, sizeof size);
        m_cells = -1;
    }
    if (m_permille != m_sentPermille) {
        m_buffer.append(kProgress);
        put<quint32>(&m_buffer, 2);
        put<qint16>(&m_buffer, qint16(m_permille));
        m_sentPermille = m_permille;
    }
    if (!m_buffer.isEmpty()) {
        m_ok = m_ok && m_out(m_buffer);
        m_buffer.resize(0);   // the capacity reserved stays
        m_sinceWrite.restart();
    }
    return m_ok;
}

void Writer::progress(int permille)
{
    m_permille = qBound(0, permille, 1000);
    if (m_sinceWrite.elapsed() >= kProgressQuietMs)
        flush();
}

void Writer::cell(int row, int column, Cell cell)
{
    if (m_cells < 0) {
        m_cells = m_buffer.size();
        m_buffer.append(kCells);
        put<quint32>(&m_buffer, 0);   // its size, once it is closed
    }
    putNumber(&m_buffer, quint32(row));
    putNumber(&m_buffer, quint32(column));
    const bool plainIsText = !cell.plain.isEmpty() && cell.plain == cell.text;
    if (plainIsText)
        cell.plain = QString();   // what else holds the text decides how it is sent
    quint8 flags = quint8(cell.align) & kAlignBits;
    if (!cell.text.isEmpty())
        flags |= kHasText;
    if (plainIsText)
        flags |= kPlainIsText;
    else if (!cell.plain.isEmpty())
        flags |= kHasPlain;
    if (!cell.value.isEmpty())
        flags |= kHasValue;
    put<quint8>(&m_buffer, flags);
    if (flags & kHasText)
        m_strings->write(&m_buffer, cell.text);
    if (flags & kHasPlain)
        m_strings->write(&m_buffer, cell.plain);
    if (flags & kHasValue)
        m_strings->write(&m_buffer, cell.value);
    if (m_buffer.size() >= kFrameBytes)
        flush();
}

void Writer::sheet(const Sheet &sheet)
{
    for (int r = 0; r < sheet.rowCount; ++r)
        for (int c = 0; c < sheet.columnCount; ++c) {
            const Cell &cell = sheet.at(r, c);
            if (!cell.text.isEmpty() || !cell.plain.isEmpty() || !cell.value.isEmpty() || cell.align != HAlign::Unset)
                this->cell(sheet.firstRow + r, sheet.firstColumn + c, cell);
        }
}

bool Writer::finish(const Result &result)
{
    flush();
    m_buffer.append(kResult);
    const QString detail = result.detail.left(kMaxDetail);
    put<quint32>(&m_buffer, quint32(4 + 4 + detail.size() * 2 + 16));
    put<qint32>(&m_buffer, qint32(result.error));
    put<quint32>(&m_buffer, quint32(detail.size()));
    putChars(&m_buffer, detail);
    const Sheet &s = result.sheet;
    for (int v : {s.firstRow, s.firstColumn, s.rowCount, s.columnCount})
        put<qint32>(&m_buffer, v);
    return flush();
}

namespace {
struct Placed {
    int row, column;
    Cell cell;
};
} // namespace

struct Reader::State {
    QByteArray pending;       // the start of a frame not yet whole
    quint32 pendingLength = 0;   // the length its head declares, once the head is whole
    QVector<QString> kept;    // the strings later cells may name
    std::deque<Placed> cells;   // grows without moving what it holds
    qint64 text = 0;
    int progress = -1;
    bool ready = false;       // the helper said it was ready
    bool ended = false;       // the result was read
    bool failed = false;
    Result result;
};

Reader::Reader() : m_state(new State) {}

Reader::~Reader() = default;

bool Reader::bad(const char *what)
{
    if (!m_state->failed)
        m_why = QString::fromLatin1(what);
    m_state->failed = true;
    return false;
}

bool Reader::frame(char kind, const char *data, int size)
{
    State &st = *m_state;
    if (st.ended)
        return bad("output after the result");
    if (kind == kReady) {
        if (st.ready)
            return bad("the reader said twice that it was ready");
        st.ready = true;
        return true;
    }
    if (!st.ready)
        return bad("output before the reader said it was ready");
    Bytes in(data, size);
    if (kind == kProgress) {
        qint16 permille;
        if (!in.get(&permille) || !in.atEnd() || permille < 0 || permille > 1000)
            return bad("a progress frame is no progress");
        st.progress = permille;
        return true;
    }
    if (kind == kCells) {
        auto string = [&](QString *s) {
            quint32 head;
            if (!in.number(&head))
                return false;
            const quint32 what = head & 3, n = head >> 2;
            if (what == kAgain) {
                if (n >= quint32(st.kept.size()))
                    return false;
                *s = st.kept.at(int(n));
                return true;
            }
            if (n > quint32(kMaxCellText))
                return bad("a cell's text is longer than a cell holds");
            if (what == 3 || n == 0 || !in.chars(n, s))
                return false;
            if (what == kKeptString)
                st.kept.append(*s);
            return true;
        };
        while (!in.atEnd()) {
            quint32 row, column;
            quint8 flags;
            if (!in.number(&row) || !in.number(&column) || !in.get(&flags))
                return bad("a cell is cut short");
            if (row < 1 || row > 1048576 || column < 1 || column > 16384)
                return bad("a cell outside the worksheet");
            if ((flags & 0x80) || (flags & kAlignBits) > quint8(HAlign::Other)
                || ((flags & kPlainIsText) && (!(flags & kHasText) || (flags & kHasPlain))))
                return bad("a cell's flags are no flags");
            if (qint64(st.cells.size()) >= kMaxCells)
                return bad("more cells than the reader reads");
            st.cells.push_back({int(row), int(column), Cell()});
            Cell &c = st.cells.back().cell;
            c.align = HAlign(flags & kAlignBits);
            if (((flags & kHasText) && !string(&c.text)) || ((flags & kHasPlain) && !string(&c.plain))
                || ((flags & kHasValue) && !string(&c.value)))
                return bad("a cell's text is cut short");
            if (flags & kPlainIsText)
                c.plain = c.text;
            if ((st.text += c.text.size() + c.plain.size() + c.value.size()) > kMaxTotalText)
                return bad("more text than the reader reads");
            if (m_watcher)
                m_watcher(int(row), int(column), c);
        }
        return true;
    }
    if (kind == kResult) {
        qint32 error, firstRow, firstColumn, rows, columns;
        quint32 detailSize;
        Result &r = st.result;
        if (!in.get(&error)
            || (error != qint32(Error::None) && error != qint32(Error::CannotOpenFile)
                && error != qint32(Error::CannotOpenSheet) && error != qint32(Error::TooManyCells)))
            return bad("no such outcome");
        if (!in.get(&detailSize) || detailSize > quint32(kMaxDetail) || !in.chars(detailSize, &r.detail)
            || !in.get(&firstRow) || !in.get(&firstColumn) || !in.get(&rows) || !in.get(&columns) || !in.atEnd())
            return bad("the result is cut short");
        if (firstRow < 1 || firstColumn < 1 || rows < 1 || columns < 1 || qint64(rows) * columns > kMaxCells
            || firstRow > 1048576 || firstColumn > 16384 || rows > 1048576 || columns > 16384)
            return bad("a used range beyond the reader's bounds");
        r.error = Error(error);
        r.sheet.firstRow = firstRow;
        r.sheet.firstColumn = firstColumn;
        r.sheet.rowCount = rows;
        r.sheet.columnCount = columns;
        st.ended = true;
        return true;
    }
    return bad("no such frame");
}

bool Reader::head(const char *at, quint32 *length)
{
    std::memcpy(length, at + 1, sizeof *length);
    qint64 most = 0;
    switch (at[0]) {
    case kReady:
        most = 0;
        break;
    case kProgress:
        most = 2;
        break;
    case kCells:
        most = kMaxCellsFrame;
        break;
    case kResult:
        most = kMaxResultFrame;
        break;
    default:
        return bad("no such frame");
    }
    if (qint64(*length) > most)
        return bad("a frame longer than any the helper writes");
    return true;
}

bool Reader::feed(const char *data, qint64 size)
{
    State &st = *m_state;
    if (st.failed)
        return false;
    while (size > 0) {
        if (st.pending.isEmpty()) {
            // Whole frames are read where they are.
            quint32 length = 0;
            while (size >= 5 && head(data, &length) && size - 5 >= qint64(length)) {
                if (!frame(data[0], data + 5, int(length)))
                    return false;
                data += 5 + qint64(length);
                size -= 5 + qint64(length);
            }
            if (st.failed)
                return false;
            if (size == 0)
                break;
        }
        // A frame the bytes do not complete: its head, then its data, are kept until it is
        // whole, each byte copied once.
        const qint64 had = st.pending.size();
        const qint64 wanted = had < 5 ? 5 - had : 5 + qint64(st.pendingLength) - had;
        const qint64 taken = qMin(wanted, size);
        st.pending.append(data, int(taken));
        data += taken;
        size -= taken;
        if (st.pending.size() < 5)
            break;
        if (had < 5 && !head(st.pending.constData(), &st.pendingLength))
            return false;
        if (st.pending.size() == 5 + qint64(st.pendingLength)) {
            if (!frame(st.pending.at(0), st.pending.constData() + 5, int(st.pendingLength)))
                return false;
            st.pending.clear();
        }
    }
    return true;
}

bool Reader::isReady() const
{
    return m_state->ready;
}

int Reader::takeProgress()
{
    const int p = m_state->progress;
    m_state->progress = -1;
    return p;
}

bool Reader::finish(Result *result)
{
    State &st = *m_state;
    if (st.failed)
        return false;
    if (!st.pending.isEmpty())
        return bad("the output ends inside a frame");
    if (!st.ended)
        return bad("no result");
    Result r = std::move(st.result);
    Sheet &sheet = r.sheet;
    if (r.error != Error::None) {
        sheet = Sheet();
    } else {
        sheet.cells = QVector<Cell>(sheet.rowCount * sheet.columnCount);
        for (Placed &p : st.cells) {
            const int row = p.row - sheet.firstRow, column = p.column - sheet.firstColumn;
            if (row < 0 || row >= sheet.rowCount || column < 0 || column >= sheet.columnCount)
                return bad("a cell outside the used range");
            sheet.cells[row * sheet.columnCount + column] = std::move(p.cell);
        }
    }
    st.cells.clear();
    st.kept.clear();
    *result = std::move(r);
    return true;
}

} // namespace Pipe

int readerMain(int argc, char **argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: varnek-workbook [SHEET] (the workbook open on descriptor %d)\n", kReaderInput);
        return 64;
    }
    const QString sheet = argc == 2 ? QString::fromUtf8(argv[1]) : QString();
    // The program closes our standard input once it has set our limits: nothing of the file is
    // read before, nor before the process is confined.
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    // What the reading needs of the system's files is loaded before the process can open none:
    // the time zone, which Qt's parsing of a date asks for (at every date where none is set: the
    // program sets TZ), and FreeXL's converter.
    ::tzset();
    prepareXlsReading();
    QString why;
    if (!confineReader(&why)) {
        std::fprintf(stderr, "varnek-workbook: cannot confine itself, so reads nothing: %s\n", qPrintable(why));
        return 70;
    }
    Pipe::Writer out(&writeAll);
    if (!out.ready())
        ::_exit(1);
    QFile file;
    Result r;
    if (file.open(kReaderInput, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        r = readSheetCells(
            &file, sheet, [&out](int permille) { out.progress(permille); },
            [&out](int row, int column, Cell &&cell) { out.cell(row, column, std::move(cell)); });
    } else {
        r.error = Error::CannotOpenFile;
        r.detail = QStringLiteral("the file cannot be opened");
    }
    // Once the answer is written the helper ends at once: what it read is given back to the
    // system whole, instead of freed piece by piece while the program waits for its end.
    ::_exit(out.finish(r) ? 0 : 1);
}

WorkbookProcess::WorkbookProcess(QObject *parent) : QObject(parent)
{
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        done(Error::ReaderFailed, QStringLiteral("the reader took longer than %1 s").arg(m_clock.interval() / 1000));
    });
    m_reap.setInterval(5);
    connect(&m_reap, &QTimer::timeout, this, &WorkbookProcess::reap);
}

WorkbookProcess::~WorkbookProcess()
{
    stop();
}

bool WorkbookProcess::isRunning() const
{
    return m_running;
}

void WorkbookProcess::start(const QString &fileName, const QString &sheetName)
{
    if (m_running)
        return;
    m_running = true;
    m_pipe.reset(new Pipe::Reader);
    m_pipe->setCellWatcher(m_watcher);
    m_piped = 0;
    m_said.clear();
    m_saidBytes = 0;
    m_result = Result();
    const QString program = readerProgram();
    auto later = [this](const QString &why, Error error = Error::ReaderFailed) {
        // reported from the event loop, as every other end
        QTimer::singleShot(0, this, [this, why, error] { done(error, why); });
    };
    const QString missing = QStringLiteral("the reader program %1 is missing or cannot be run").arg(program);
    if (!QFileInfo(program).isFile() || !QFileInfo(program).isExecutable()) {
        later(missing, Error::ReaderMissing);
        return;
    }
    // The helper gets the workbook open, not its name: it opens nothing itself. (Not blocking on
    // a special file that is no workbook: only a regular file is read, as the descriptor opened
    // shows, whatever links the name went through.)
    int input = QFileInfo(fileName).isFile()
                    ? ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                    : -1;
    if (input < 0) {
        later(QStringLiteral("the file cannot be opened"), Error::CannotOpenFile);
        return;
    }
    if (!isWorkbookFile(input)) {
        closeFd(&input);
        later(QStringLiteral("the file is not a regular file"), Error::CannotOpenFile);
        return;
    }
    // The helper is started without copying this process (posix_spawn shares its memory until
    // the helper's exec): after a copy, every page this process writes costs a fault, which on
    // a large grid took longer than the read. Its limits are set from here before it reads
    // anything: it waits for its standard input to close first.
    // Its standard error is a pipe of this process too: what it writes there is read with a
    // bound, and reaches no file of the desk's.
    int out[2] = {-1, -1}, in[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int *fd : {&out[0], &out[1], &in[0], &in[1], &err[0], &err[1], &input})
            closeFd(fd);
        later(QStringLiteral("the reader could not be started"));
        return;
    }
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> arguments{path};
    if (!sheetName.isEmpty())
        arguments << sheetName.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Of this process's environment (the session's settings, the display, the folders) the
    // helper gets nothing but the allocator's settings: its allocator asks for huge pages where
    // the system gives them on request (a fresh process faults in every page it touches, and a
    // read touched some thousands). Its time zone is UTC: nothing it reads depends on one, and a
    // date is never lost in a gap of daylight saving time.
    QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    tunables = "GLIBC_TUNABLES=" + tunables + (tunables.isEmpty() ? "" : ":") + "glibc.malloc.hugetlb=1";
    char utc[] = "TZ=UTC";
    char *envp[] = {tunables.data(), utc, nullptr};
    // The helper gets its three pipes and the workbook, nothing else of this process: every
    // other descriptor is closed in it before it runs, whether or not it was opened to be closed
    // on exec (the database session's socket, a file a library opened, this process's own
    // standard error), by the system's own action (close_range in the new process).
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    const bool prepared = posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO) == 0
                          && posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO) == 0
                          && posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO) == 0
                          && posix_spawn_file_actions_adddup2(&actions, input, kReaderInput) == 0
                          && posix_spawn_file_actions_addclosefrom_np(&actions, kReaderInput + 1) == 0
                          && posix_spawnattr_setsigmask(&attributes, &none) == 0
                          && posix_spawnattr_setsigdefault(&attributes, &all) == 0
                          && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = -1;
    const int spawned = prepared ? ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp) : -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(&in[0]);
    closeFd(&out[1]);
    closeFd(&err[1]);
    closeFd(&input);
    if (spawned != 0) {
        closeFd(&in[1]);
        closeFd(&out[0]);
        closeFd(&err[0]);
        // The system could not run the file (gone since, not a program for this machine, its
        // interpreter missing): the installation is at fault, not the workbook.
        const bool cannotRun = spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC || spawned == ENOTDIR
                               || spawned == ELOOP || spawned == ELIBBAD || spawned == EPERM;
        if (cannotRun)
            later(missing, Error::ReaderMissing);
        else
            later(QStringLiteral("the reader could not be started"));
        return;
    }
    m_pid = pid;
    m_output = out[0];
    m_messages = err[0];
    const rlimit space{rlim_t(kReaderAddressSpace), rlim_t(kReaderAddressSpace)};
    const rlimit cpu{rlim_t(times().cpuSeconds), rlim_t(times().cpuSeconds + 1)};
    const rlimit core{0, 0};   // no core file of a crash
    const bool limited = ::prlimit(pid, RLIMIT_AS, &space, nullptr) == 0 && ::prlimit(pid, RLIMIT_CPU, &cpu, nullptr) == 0
                         && ::prlimit(pid, RLIMIT_CORE, &core, nullptr) == 0;
    if (!limited) {
        stop();   // before it may read
        closeFd(&in[1]);
        later(QStringLiteral("the reader's limits could not be set"));
        return;
    }
    closeFd(&in[1]);   // the helper may read now
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WorkbookProcess::readOutput);
    ::fcntl(m_messages, F_SETFL, ::fcntl(m_messages, F_GETFL) | O_NONBLOCK);
    m_messageNotifier = new QSocketNotifier(m_messages, QSocketNotifier::Read, this);
    connect(m_messageNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_running && !takeMessages())
            done(Error::ReaderFailed, QStringLiteral("the reader wrote more than %1 bytes to its standard error")
                                          .arg(kMaxReaderErrorBytes));
    });
    m_clock.start(times().wallSeconds * 1000);
}

void WorkbookProcess::readOutput()
{
    if (!m_running || m_output < 0)
        return;
    // What the pipe holds, for a slice of time at most. While the helper writes faster than the
    // cells are taken in, the pipe is always readable: taken in without a pause, it would keep
    // the event loop from the rest, the timers above all (once a timer has fired, Qt's event
    // loop on glib runs timers only when nothing else is ready, until a posted event has run):
    // the box that can cancel the read would come late, a click would wait.
    QElapsedTimer slice;
    slice.start();
    bool tookIn = false;
    char buffer[65536];
    while (slice.elapsed() < kSliceMs) {
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;   // nothing more for now
        if (n == 0) {   // the helper's end is closed: it ends
            const int permille = m_pipe->takeProgress();
            if (permille >= 0)
                emit progress(permille);
            stopReading();
            reap();
            if (m_running && m_pid > 0)
                awaitEnd();
            return;
        }
        if ((m_piped += n) > kMaxPipeBytes) {
            done(Error::ReaderFailed, QStringLiteral("the reader wrote more than %1 bytes").arg(kMaxPipeBytes));
            return;
        }
        if (!m_pipe->feed(buffer, n)) {
            done(Error::ReaderFailed, QStringLiteral("the reader's output is damaged: %1").arg(m_pipe->why()));
            return;
        }
        tookIn = true;
    }
    const int permille = m_pipe->takeProgress();
    if (permille >= 0)
        emit progress(permille);
    // The pipe is watched again once the events posted meanwhile have run, and with them the
    // timers that are due, input and painting.
    if (tookIn && m_notifier) {
        m_notifier->setEnabled(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_notifier)
                    m_notifier->setEnabled(true);
            },
            Qt::QueuedConnection);
    }
}

void WorkbookProcess::reap()
{
    if (!m_running || m_pid <= 0)
        return;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (r == 0)
        return;   // not yet
    m_pid = -1;
    stopAwaitingEnd();
    if (r > 0 && !m_pipe->isReady()) {
        // It never got to the workbook: it could not be loaded (a program cut short, a library
        // missing) or could not confine itself.
        const QString how = WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                              : QStringLiteral("signal %1").arg(WTERMSIG(status));
        return done(Error::ReaderMissing, QStringLiteral("the reader program %1 ended before it was ready (%2): it is "
                                                         "damaged or cannot run here").arg(readerProgram(), how));
    }
    if (r < 0 || !WIFEXITED(status))
        return done(Error::ReaderFailed, QStringLiteral("the reader crashed or reached a limit"));
    if (WEXITSTATUS(status) != 0)
        return done(Error::ReaderFailed, QStringLiteral("the reader ended with exit code %1").arg(WEXITSTATUS(status)));
    Result result;
    if (!m_pipe->finish(&result))
        return done(Error::ReaderFailed, QStringLiteral("the reader's output is damaged: %1").arg(m_pipe->why()));
    m_result = std::move(result);
    done(m_result.error, m_result.detail);
}

void WorkbookProcess::stopReading()
{
    if (m_notifier) {   // (this may run inside its signal)
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    closeFd(&m_output);
}

void WorkbookProcess::awaitEnd()
{
    // The helper closes its output as it ends, a moment before it can be collected: waited for
    // by the timer alone, that moment cost a read several milliseconds.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(m_pid), 0));
    if (fd < 0) {
        m_reap.start();
        return;
    }
    m_ended = fd;
    m_endNotifier = new QSocketNotifier(m_ended, QSocketNotifier::Read, this);
    connect(m_endNotifier, &QSocketNotifier::activated, this, &WorkbookProcess::reap);
}

bool WorkbookProcess::takeMessages()
{
    char buffer[4096];
    while (m_messages >= 0) {
        const ssize_t n = ::read(m_messages, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return true;   // nothing more for now
        if (n == 0) {   // the helper's end is closed: it ends
            stopMessages();
            return true;
        }
        if (m_said.size() < kKeptMessageBytes)
            m_said.append(buffer, int(qMin<qint64>(n, kKeptMessageBytes - m_said.size())));
        if ((m_saidBytes += n) > kMaxReaderErrorBytes)
            return false;
    }
    return true;
}

void WorkbookProcess::stopMessages()
{
    if (m_messageNotifier) {   // (this may run inside its signal)
        m_messageNotifier->setEnabled(false);
        m_messageNotifier->deleteLater();
        m_messageNotifier = nullptr;
    }
    closeFd(&m_messages);
}

QString WorkbookProcess::whatItSaid() const
{
    // as one line of text, whatever bytes it wrote: no control character reaches the log
    QString text = QString::fromUtf8(m_said);
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    text = text.simplified();
    if (text.size() > kReaderSaysChars || m_saidBytes > m_said.size())
        text = text.left(kReaderSaysChars) + QChar(0x2026);
    return text;
}

void WorkbookProcess::stopAwaitingEnd()
{
    m_reap.stop();
    if (m_endNotifier) {   // (this may run inside its signal)
        m_endNotifier->setEnabled(false);
        m_endNotifier->deleteLater();
        m_endNotifier = nullptr;
    }
    closeFd(&m_ended);
}

void WorkbookProcess::stop()
{
    stopReading();
    stopMessages();
    stopAwaitingEnd();
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        while (::waitpid(pid_t(m_pid), nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

void WorkbookProcess::cancel()
{
    if (m_running)
        done(Error::Cancelled, QStringLiteral("cancelled"));
}

void WorkbookProcess::done(Error error, QString detail)
{
    if (!m_running)
        return;
    m_running = false;
    m_clock.stop();
    // Where the helper failed, what it said on its way (a message of the C library's, of a
    // sanitizer) tells why: its start joins the detail.
    if (error == Error::ReaderFailed || error == Error::ReaderMissing) {
        takeMessages();
        if (!m_said.isEmpty())
            detail += QStringLiteral("; it said: ") + whatItSaid();
    }
    stop();
    m_pipe.reset();
    if (error != Error::None) {
        // `detail` is taken by value: it may be the very result's detail cleared here
        m_result = Result();
        m_result.error = error;
        m_result.detail = std::move(detail);
    }
    emit finished();
}

Result WorkbookProcess::read(const QString &fileName, const QString &sheetName)
{
    WorkbookProcess process;
    QEventLoop loop;
    connect(&process, &WorkbookProcess::finished, &loop, &QEventLoop::quit);
    process.start(fileName, sheetName);
    if (process.isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return process.result();
}

} // namespace Workbook

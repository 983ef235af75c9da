#include "platform/workbookprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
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
constexpr char kProgress = 'P';
constexpr char kResult = 'R';
constexpr char kEnd = 'E';
// A string's head: its length in UTF-16 units, or this and the index of one sent before.
constexpr quint32 kAgain = 0xFFFFFFFF;

template <typename T>
void put(QByteArray *out, T value)
{
    out->append(reinterpret_cast<const char *>(&value), int(sizeof value));
}

// Writes the cells' strings once each: a string shared by many cells (a shared string of the
// workbook, a number shown as written) goes the first time, later by its index.
class StringWriter
{
public:
    explicit StringWriter(QByteArray *out) : m_out(out) {}
    void write(const QString &s)
    {
        if (s.isEmpty()) {
            put<quint32>(m_out, 0);
            return;
        }
        const auto it = m_sent.constFind(s.constData());
        if (it != m_sent.constEnd()) {
            put<quint32>(m_out, kAgain);
            put<quint32>(m_out, quint32(it.value()));
            return;
        }
        m_sent.insert(s.constData(), m_sent.size());
        put<quint32>(m_out, quint32(s.size()));
        m_out->append(reinterpret_cast<const char *>(s.constData()), s.size() * 2);
    }

private:
    QByteArray *m_out;
    QHash<const QChar *, int> m_sent;
};

class Reader
{
public:
    Reader(const QByteArray &in, int from) : m_in(in), m_at(from) {}
    template <typename T>
    bool get(T *value)
    {
        if (m_in.size() - m_at < int(sizeof(T)))
            return false;
        std::memcpy(value, m_in.constData() + m_at, sizeof(T));
        m_at += int(sizeof(T));
        return true;
    }
    bool string(QString *s, QVector<QString> *table)
    {
        quint32 head;
        if (!get(&head))
            return false;
        if (head == kAgain) {
            quint32 index;
            if (!get(&index) || index >= quint32(table->size()))
                return false;
            *s = table->at(int(index));
            return true;
        }
        if (head == 0) {
            *s = QString();
            return true;
        }
        if (head > quint32(kMaxTotalText) || qint64(m_in.size() - m_at) < qint64(head) * 2)
            return false;
        *s = QString(int(head), Qt::Uninitialized);
        std::memcpy(s->data(), m_in.constData() + m_at, size_t(head) * 2);
        m_at += int(head) * 2;
        table->append(*s);
        return true;
    }
    int at() const { return m_at; }

private:
    const QByteArray &m_in;
    int m_at;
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

// The helper under its limits, set between fork and exec so that they hold from its first
// instruction; no core file of a crash is written.
class LimitedProcess : public QProcess
{
public:
    LimitedProcess(int cpuSeconds, QObject *parent) : QProcess(parent), m_cpuSeconds(cpuSeconds) {}

protected:
    void setupChildProcess() override
    {
        const rlimit space{rlim_t(kReaderAddressSpace), rlim_t(kReaderAddressSpace)};
        setrlimit(RLIMIT_AS, &space);
        const rlimit cpu{rlim_t(m_cpuSeconds), rlim_t(m_cpuSeconds + 1)};
        setrlimit(RLIMIT_CPU, &cpu);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
    }

private:
    int m_cpuSeconds;
};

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

QByteArray progressFrame(int permille)
{
    QByteArray out(1, kProgress);
    put<qint16>(&out, qint16(qBound(0, permille, 1000)));
    return out;
}

QByteArray resultFrame(const Result &result)
{
    QByteArray out(1, kResult);
    put<qint32>(&out, qint32(result.error));
    StringWriter strings(&out);
    strings.write(result.detail);
    const Sheet &s = result.sheet;
    for (int v : {s.firstRow, s.firstColumn, s.rowCount, s.columnCount})
        put<qint32>(&out, v);
    for (const Cell &c : s.cells) {
        put<quint8>(&out, quint8(c.align));
        strings.write(c.text);
        strings.write(c.plain);
        strings.write(c.value);
    }
    out.append(kEnd);
    return out;
}

bool readProgress(const QByteArray &out, int *consumed, int *permille)
{
    while (*consumed < out.size() && out.at(*consumed) == kProgress) {
        if (out.size() - *consumed < 3)
            return true;
        qint16 value;
        std::memcpy(&value, out.constData() + *consumed + 1, sizeof value);
        if (value < 0 || value > 1000)
            return false;
        *permille = value;
        *consumed += 3;
    }
    return *consumed == out.size() || out.at(*consumed) == kResult;
}

bool readResult(const QByteArray &out, int from, Result *result, QString *why)
{
    auto bad = [why](const char *what) {
        *why = QString::fromLatin1(what);
        return false;
    };
    if (from >= out.size() || out.at(from) != kResult)
        return bad("no result");
    Reader r(out, from + 1);
    QVector<QString> table;
    qint32 error, firstRow, firstColumn, rows, columns;
    if (!r.get(&error) || error < qint32(Error::None) || error > qint32(Error::CannotOpenSheet))
        return bad("no such outcome");
    Result read;
    read.error = Error(error);
    if (!r.string(&read.detail, &table) || !r.get(&firstRow) || !r.get(&firstColumn) || !r.get(&rows) || !r.get(&columns))
        return bad("the result is cut short");
    if (firstRow < 1 || firstColumn < 1 || rows < 1 || columns < 1 || qint64(rows) * columns > kMaxCells
        || firstRow > 1048576 || firstColumn > 16384 || rows > 1048576 || columns > 16384)
        return bad("a used range beyond the reader's bounds");
    Sheet &sheet = read.sheet;
    sheet.firstRow = firstRow;
    sheet.firstColumn = firstColumn;
    sheet.rowCount = rows;
    sheet.columnCount = columns;
    sheet.cells = QVector<Cell>(rows * columns);
    qint64 text = 0;
    for (Cell &c : sheet.cells) {
        quint8 align;
        if (!r.get(&align) || align > quint8(HAlign::Other))
            return bad("a cell's alignment is no alignment");
        c.align = HAlign(align);
        if (!r.string(&c.text, &table) || !r.string(&c.plain, &table) || !r.string(&c.value, &table))
            return bad("a cell's text is cut short");
        if ((text += c.text.size() + c.plain.size() + c.value.size()) > kMaxTotalText)
            return bad("more text than the reader reads");
    }
    if (r.at() != out.size() - 1 || out.at(r.at()) != kEnd)
        return bad("the result does not end where it should");
    *result = std::move(read);
    return true;
}

} // namespace Pipe

int readerMain(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: varnek-workbook FILE [SHEET]\n");
        return 64;
    }
    const QString file = QFile::decodeName(argv[1]);
    const QString sheet = argc == 3 ? QString::fromUtf8(argv[2]) : QString();
    bool written = true;
    const Result r = readSheet(file, sheet, [&written](int permille) {
        written = written && writeAll(Pipe::progressFrame(permille));
    });
    return written && writeAll(Pipe::resultFrame(r)) ? 0 : 1;
}

WorkbookProcess::WorkbookProcess(QObject *parent) : QObject(parent)
{
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        done(Error::ReaderFailed, QStringLiteral("the reader took longer than %1 s").arg(m_clock.interval() / 1000));
    });
}

WorkbookProcess::~WorkbookProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
        delete m_process;
    }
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
    m_out.clear();
    m_consumed = 0;
    m_result = Result();
    const QString program = readerProgram();
    if (!QFileInfo(program).isExecutable()) {
        // reported from the event loop, as every other end
        QTimer::singleShot(0, this, [this, program] {
            done(Error::ReaderFailed, QStringLiteral("the reader program %1 is missing").arg(program));
        });
        return;
    }
    auto *process = new LimitedProcess(times().cpuSeconds, this);
    m_process = process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, &WorkbookProcess::readOutput);
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done(Error::ReaderFailed, QStringLiteral("the reader could not be started"));
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                readOutput();
                if (!m_running)
                    return;
                if (status != QProcess::NormalExit || code != 0) {
                    done(Error::ReaderFailed, status == QProcess::NormalExit
                                                  ? QStringLiteral("the reader ended with exit code %1").arg(code)
                                                  : QStringLiteral("the reader crashed or reached a limit"));
                    return;
                }
                Result r;
                QString why;
                if (!Pipe::readResult(m_out, m_consumed, &r, &why)) {
                    done(Error::ReaderFailed, QStringLiteral("the reader's output is damaged: %1").arg(why));
                    return;
                }
                m_result = std::move(r);
                m_out.clear();
                done(m_result.error, m_result.detail);
            });
    QStringList arguments{fileName};
    if (!sheetName.isEmpty())
        arguments << sheetName;
    m_clock.start(times().wallSeconds * 1000);
    process->start(program, arguments, QIODevice::ReadOnly);
    process->closeWriteChannel();
}

void WorkbookProcess::readOutput()
{
    if (!m_process || !m_running)
        return;
    m_out += m_process->readAllStandardOutput();
    if (m_out.size() > kMaxPipeBytes) {
        done(Error::ReaderFailed, QStringLiteral("the reader wrote more than %1 bytes").arg(kMaxPipeBytes));
        return;
    }
    int permille = -1;
    if (!Pipe::readProgress(m_out, &m_consumed, &permille)) {
        done(Error::ReaderFailed, QStringLiteral("the reader's output is damaged"));
        return;
    }
    if (permille >= 0)
        emit progress(permille);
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
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_out.clear();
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

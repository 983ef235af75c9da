#include "charging/unsettledbusinesses.h"

#include "foundation/logrow.h"
#include "foundation/money.h"
#include "foundation/siteidentity.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/sqlerrortext.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SQLite's result codes that say the file is no database of ours (as Qt's driver reports them).
const QString sqliteCorrupt = QStringLiteral("11");
const QString sqliteNotADatabase = QStringLiteral("26");
// And those that say another connection holds it now.
const QString sqliteBusy = QStringLiteral("5");
const QString sqliteLocked = QStringLiteral("6");

// SQLite's own wait for another program that holds the store, in one call: short, so that the
// rest of the wait is the operation's (DbWait), with the user interface live.
constexpr int sqliteBusyMs = 20;

// What the wait window names while store work waits, unless the operation names itself.
QString storeWaitName()
{
    return QStringLiteral("读写本收费台未查明业务的记录");
}

// The columns of `business` the program reads, as the previous version made them, and those this
// version added to them.
const QStringList readColumns{QStringLiteral("id"),      QStringLiteral("site"),        QStringLiteral("token"),
                              QStringLiteral("date"),    QStringLiteral("serial"),      QStringLiteral("format"),
                              QStringLiteral("savedAt"), QStringLiteral("commitError"), QStringLiteral("amountCents"),
                              QStringLiteral("type"),    QStringLiteral("realtyCode"),  QStringLiteral("cashier")};
const QList<QPair<QString, QString>> addedColumns{
    {QStringLiteral("owner"), QStringLiteral("TEXT")},     {QStringLiteral("server"), QStringLiteral("TEXT")},
    {QStringLiteral("node"), QStringLiteral("TEXT")},      {QStringLiteral("started"), QStringLiteral("INTEGER")},
    {QStringLiteral("session"), QStringLiteral("INTEGER")}, {QStringLiteral("why"), QStringLiteral("TEXT")},
    {QStringLiteral("outcome"), QStringLiteral("TEXT")},   {QStringLiteral("notice"), QStringLiteral("TEXT")},
    {QStringLiteral("handMark"), QStringLiteral("TEXT")}, {QStringLiteral("tokenKept"), QStringLiteral("INTEGER")}};

// Whether the user stopped waiting for the store work that runs on this thread now (set only on
// a store's own thread, see StoreThread).
thread_local const std::atomic<bool> *workStopped = nullptr;

// A pause between tries of store work: on a store's thread, a plain sleep that ends when the user
// stops waiting (the thread that asked waits as a wait of its operation meanwhile); elsewhere a
// pause of the operation (DbWait). False when the user stopped waiting.
bool storePause(int ms)
{
    if (const std::atomic<bool> *stopped = workStopped) {
        QElapsedTimer clock;
        clock.start();
        while (!stopped->load() && clock.elapsed() < ms)
            QThread::msleep(ulong(qMin<qint64>(10, ms - clock.elapsed())));
        return !stopped->load();
    }
    return DbWait::pause(ms);
}

// The thread that a store's file work runs on. SQLite syncs the disk several times for each
// change; on a busy disk that takes from a tenth of a second to seconds, and the GUI thread must
// not stand still meanwhile. The thread that asks waits for the work as for a server's answer
// (DbWait: it handles its events, its operation's window comes up and can stop the wait); a stop
// ends the work's waits for another program at once, and the asker waits for the rest of it (a
// statement under way ends on its own) so that nothing of the work runs after it returned.
class StoreThread
{
public:
    // file: the store's file, which the wait window names while the work is awaited.
    explicit StoreThread(const QString &file) : m_file(file)
    {
        try {
            m_thread = std::thread([this]() { loop(); });
        } catch (const std::system_error &) {
            // no thread to be had: the work runs on the asking thread
        }
    }
    ~StoreThread()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> locked(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    StoreThread(const StoreThread &) = delete;
    StoreThread &operator=(const StoreThread &) = delete;

    // Runs `work` on the thread and returns when it has ended.
    void run(const std::function<void()> &work)
    {
        if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id()) {
            work();
            return;
        }
        auto task = std::make_shared<Task>();
        task->work = work;
        {
            std::lock_guard<std::mutex> locked(m_mutex);
            m_tasks.push_back(task);
        }
        m_wake.notify_all();
        const auto ended = [this, task](int timeoutMs) {
            std::unique_lock<std::mutex> locked(m_mutex);
            const auto done = [&task]() { return task->done; };
            if (timeoutMs < 0)
                m_wake.wait(locked, done);
            else
                m_wake.wait_for(locked, std::chrono::milliseconds(timeoutMs), done);
            return task->done;
        };
        // While the thread already handles events for a wait, no other wait may start: the work
        // is awaited plainly.
        if (DbWait::handlingEvents()) {
            ended(-1);
            return;
        }
        const auto answered = [this, task]() {
            std::lock_guard<std::mutex> locked(m_mutex);
            return task->done;
        };
        QElapsedTimer sent;
        sent.start();
        if (!DbWait::waitForFile(ended, answered, m_file, sent)) {
            // Stopped: the work's own waits end at once, and what is left of it (a statement
            // under way, a sync of the disk) is awaited with the user interface live.
            task->stopped = true;
            DbWait::waitToEnd(ended, answered, m_file);
        }
    }

private:
    struct Task
    {
        std::function<void()> work;
        std::atomic<bool> stopped{false};
        bool done = false;
    };

    void loop()
    {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock<std::mutex> locked(m_mutex);
                m_wake.wait(locked, [this]() { return m_quit || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            workStopped = &task->stopped;
            task->work();
            workStopped = nullptr;
            {
                std::lock_guard<std::mutex> locked(m_mutex);
                task->done = true;
            }
            m_wake.notify_all();
        }
    }

    QString m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Task>> m_tasks;
    bool m_quit = false;
    std::thread m_thread;
};

// Runs one statement of the store. While another program holds the store it is tried again, the
// pauses being waits of the user's operation (DbWait: the wait window, 停止等待), for up to
// storeWaitMs. False with *waitError when it waited that long or the user stopped waiting;
// otherwise false with the query's own error.
bool execWaiting(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *waitError)
{
    QElapsedTimer clock;
    clock.start();
    for (int round = 1;; ++round) {
        bool ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (ok)
            return true;
        const QString code = q.lastError().nativeErrorCode();
        if (code != sqliteBusy && code != sqliteLocked)
            return false;
        if (clock.elapsed() >= UnsettledBusinesses::storeWaitMs) {
            *waitError = QStringLiteral("另一个程序一直占用着它，等待了%1秒").arg(UnsettledBusinesses::storeWaitMs / 1000);
            return false;
        }
        if (!storePause(qMin(100, 10 * round))) {
            *waitError = QStringLiteral("已停止等待");
            return false;
        }
    }
}

// Waits for a lock file as a wait of the user's operation, for up to storeWaitMs.
bool lockWaiting(QLockFile &lock)
{
    QElapsedTimer clock;
    clock.start();
    for (int round = 1;; ++round) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || clock.elapsed() >= UnsettledBusinesses::storeWaitMs
            || !storePause(qMin(100, 10 * round)))
            return false;
    }
}

// The lock file beside the store that a running program holds.
QString programLockPath(const QString &storePath, const QString &program)
{
    return storePath + QStringLiteral(".program-") + program;
}

// This program holds its lock beside the store while it runs (the lock goes when it ends).
void holdProgramLock(const QString &storePath)
{
    static QMutex guard;
    static std::map<QString, std::unique_ptr<QLockFile>> held;
    QMutexLocker locked(&guard);
    const QString path = programLockPath(storePath, UnsettledBusinesses::programId());
    if (held.count(path))
        return;
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        held.emplace(path, std::move(lock));
}

// Whether the program that kept an entry still runs (holds its lock beside the store). An entry
// without one (an earlier version's) or of a program that ended belongs to whoever settles it.
bool programRuns(const QString &storePath, const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program == UnsettledBusinesses::programId())
        return true;
    QLockFile lock(programLockPath(storePath, program));
    lock.setStaleLockTime(0);   // a lock is stale only when its program has ended, however old
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The columns the program reads that a table lacks (none when the table is not there yet: it is
// made). False with *error when the table could not be read.
bool lacking(QSqlQuery &q, const QString &table, const QStringList &needed, QStringList *missing, QString *error)
{
    QString waited;
    if (!execWaiting(q, QStringLiteral("PRAGMA table_info(`%1`)").arg(table), {}, &waited)) {
        *error = waited.isEmpty() ? q.lastError().text() : waited;
        return false;
    }
    QStringList present;
    while (q.next())
        present << q.value(1).toString();
    if (present.isEmpty())
        return true;
    for (const QString &c : needed)
        if (!present.contains(c))
            *missing << c;
    return true;
}

// Why a file that SQLite reads is not of the program's shape: a table that lacks a column the
// program reads (of the columns added since the previous version none is needed: they are added).
QString shapeDamage(QSqlQuery &q, QString *error)
{
    QStringList missing;
    if (!lacking(q, QStringLiteral("business"), readColumns, &missing, error)
        || !lacking(q, QStringLiteral("takenover"), {QStringLiteral("entry")}, &missing, error))
        return QString();
    return missing.isEmpty() ? QString()
                             : QStringLiteral("它不是本程序的记录文件：其中的表缺少“%1”等列").arg(missing.first());
}

// Why a store's file cannot be used as one, or nothing: not a plain file (a folder in its place),
// not readable and writable by the program, not an SQLite database (damaged), or one whose tables
// are not of the program's shape. A file that does
// not exist, or is empty, is a new store. *error: it could not be checked now (another program
// holds it too long): not a damage.
QString damageOf(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (info.isDir())
        return QStringLiteral("在它的位置上是一个文件夹");
    if (!info.isFile())
        return QStringLiteral("它不是普通文件");
    if (!info.isReadable() || !info.isWritable())
        return QStringLiteral("程序无权读写它");
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("unsettled-check-%1").arg(++counter);
    QString damage;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyMs));
        if (!db.open()) {
            damage = QStringLiteral("无法打开它（%1）").arg(db.lastError().text());
        } else {
            QSqlQuery q(db);
            QString waited;
            if (!execWaiting(q, QStringLiteral("PRAGMA quick_check"), {}, &waited)) {
                const QString code = q.lastError().nativeErrorCode();
                if (!waited.isEmpty())
                    *error = QStringLiteral("无法读写文件“%1”（%2）。").arg(native(path), waited);
                else if (code == sqliteCorrupt || code == sqliteNotADatabase)
                    damage = QStringLiteral("它的内容已损坏");
                else
                    *error = q.lastError().text();
            } else if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
                damage = QStringLiteral("它的内容已损坏");
            } else {
                q.finish();
                damage = shapeDamage(q, error);
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return damage;
}

// Whether there is anything to read at `path`: the store, or the earlier JSON file beside it
// (also what is there in their place). Reading makes no store.
bool anythingAt(const QString &path)
{
    for (const QString &p : {path, UnsettledBusinesses::oldFilePath(path)})
        if (QFileInfo::exists(p) || QFileInfo(p).isSymLink())
            return true;
    return false;
}

// A free name beside `path` for a file set aside.
QString asideName(const QString &path)
{
    const QString base = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    return name;
}

// What the cashier is told when a file of unsettled businesses was set aside.
QString asideNotice(const QString &path, const QString &why, const QString &aside)
{
    return QStringLiteral("本收费台记录未查明业务的文件“%1”不能使用（%2），已改名为“%3”留在原处，程序已改用新的记录文件。"
                          "原文件中可能记有保存时没有得到服务器答复的业务，程序不能再替您查找它们：请在现金流水账中核对"
                          "本收费台最近几天保存的业务，特别是当时提示“无法确定是否已经保存”的业务，已经保存的不要再次收取。")
        .arg(native(path), why, native(aside));
}

QString toText(const QDateTime &t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

// An entry as the store and the earlier JSON file hold it.
BusinessResult business(const QString &token, const QDate &date, int serial, const QString &format,
                        const QDateTime &savedAt, const QString &commitError, const QVariant &amountCents,
                        const QString &type, const QString &realtyCode, const QString &cashier)
{
    BusinessResult r;
    r.token = token;
    r.number = DrawnNumber{date, serial, format};
    r.savedAt = savedAt;
    if (!type.isEmpty() && amountCents.isValid() && !amountCents.isNull())
        r.written = MoneyRow{date, serial, amountCents.toLongLong(), type, realtyCode, cashier};
    // What the save ended with: an unknown outcome, and how COMMIT failed (its messages differ).
    r.tx.outcomeUnknown = true;
    r.tx.error = QSqlError(QString(), QString(), QSqlError::TransactionError, commitError);
    r.tx.kind = sqlErrorKind(r.tx.error);
    r.outcomeUnknown = true;
    return r;
}

BusinessResult fromJson(const QJsonObject &o)
{
    QVariant cents;
    if (o.contains(QStringLiteral("amountCents"))) {
        bool ok = false;
        const qint64 c = o.value(QStringLiteral("amountCents")).toVariant().toString().toLongLong(&ok);
        if (ok)
            cents = c;
    }
    return business(o.value(QStringLiteral("token")).toString(),
                    QDate::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate),
                    o.value(QStringLiteral("serial")).toInt(), o.value(QStringLiteral("format")).toString(),
                    QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODate),
                    o.value(QStringLiteral("commitError")).toString(), cents,
                    o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("realtyCode")).toString(),
                    o.value(QStringLiteral("cashier")).toString());
}

const QString entryColumns = QStringLiteral(
    "`site`, `token`, `date`, `serial`, `format`, `savedAt`, `commitError`, `amountCents`, `type`, `realtyCode`, `cashier`");

QVariantList entryValues(const QString &site, const BusinessResult &r)
{
    const bool written = r.written.isValid();
    return {site,
            r.token,
            r.number.date.isValid() ? r.number.date.toString(Qt::ISODate) : QString(),
            r.number.serial,
            r.number.format,
            toText(r.savedAt),
            r.tx.error.nativeErrorCode(),
            written ? QVariant(r.written.amountCents) : QVariant(),
            written ? r.written.type : QString(),
            written ? r.written.realtyCode : QString(),
            written ? r.written.cashier : QString()};
}

// One connection to the store for one operation; the file is checked, set aside when it cannot
// be used, created readable by its owner only, and the earlier JSON file is taken over. The
// connection lives on a thread of its own (StoreThread): everything that touches the file runs
// there, while the asking thread waits as a wait of its operation.
class Store
{
public:
    Store(const QString &path, QStringList *setAside) : m_path(path), m_setAside(setAside), m_thread(path)
    {
        static QAtomicInteger<quint64> counter;
        m_name = QStringLiteral("unsettled-%1").arg(++counter);
    }
    ~Store()
    {
        m_thread.run([this]() { close(); });
    }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Runs work that touches the disk beside the store (its programs' lock files, which sync
    // the disk) on the store's thread, awaited as the store's own work.
    void onThread(const std::function<void()> &work) const { m_thread.run(work); }

    bool open(QString *error)
    {
        bool opened = false;
        m_thread.run([&]() { opened = openHere(error); });
        return opened;
    }

    // Runs one statement (waiting for another program that holds the store as execWaiting()
    // does); false with *error (the store's file named) when it failed. `read`, when given, reads
    // the statement's answer (its rows, the rows it changed) on the store's thread.
    bool exec(const QString &sql, const QVariantList &values, QString *error,
              const std::function<void(QSqlQuery &)> &read = nullptr) const
    {
        bool ok = false;
        m_thread.run([&]() {
            QSqlQuery q(db());
            ok = execHere(q, sql, values, error);
            if (ok && read)
                read(q);
        });
        return ok;
    }

private:
    bool openHere(QString *error)
    {
        // A store found damaged is set aside and a new one made, once.
        QString e;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QString damage;
            e.clear();
            if (openOnce(&damage, &e))
                return true;
            if (damage.isEmpty() || attempt == 2 || !setAside(m_path, damage, true, &e))
                break;
        }
        if (error)
            *error = e.isEmpty() ? QStringLiteral("无法使用文件“%1”。").arg(native(m_path)) : e;
        return false;
    }

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    bool execHere(QSqlQuery &q, const QString &sql, const QVariantList &values, QString *error) const
    {
        QString waited;
        if (execWaiting(q, sql, values, &waited))
            return true;
        if (error)
            *error = QStringLiteral("无法读写文件“%1”（%2）。").arg(native(m_path), waited.isEmpty() ? q.lastError().text() : waited);
        return false;
    }

    void close()
    {
        if (QSqlDatabase::contains(m_name)) {
            QSqlDatabase::database(m_name, false).close();
            QSqlDatabase::removeDatabase(m_name);
        }
    }

    bool openOnce(QString *damage, QString *error)
    {
        close();
        *damage = damageOf(m_path, error);
        if (!damage->isEmpty() || !error->isEmpty())
            return false;
        // Made readable by its owner only before anything is written into it; a store an
        // earlier version made wider is narrowed.
        const QByteArray file = QFile::encodeName(m_path);
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            *error = QStringLiteral("无法创建文件“%1”（%2）。").arg(native(m_path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat st;
        if (::fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0600 && st.st_uid == ::geteuid())
            ::fchmod(fd, 0600);
        ::close(fd);

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sqliteBusyMs));
        if (!db.open()) {
            *error = QStringLiteral("无法打开文件“%1”（%2）。").arg(native(m_path), db.lastError().text());
            return false;
        }
        QSqlQuery q(db);
        QString added;
        for (const auto &c : addedColumns)
            added += QStringLiteral(", `%1` %2").arg(c.first, c.second);
        for (const QString &create :
             {QStringLiteral("CREATE TABLE IF NOT EXISTS `business` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "`site` TEXT NOT NULL, `token` TEXT, `date` TEXT, `serial` INTEGER, `format` TEXT, "
                             "`savedAt` TEXT, `commitError` TEXT, `amountCents` INTEGER, `type` TEXT, "
                             "`realtyCode` TEXT, `cashier` TEXT, `keptAt` TEXT DEFAULT CURRENT_TIMESTAMP%1)")
                  .arg(added),
              // The entries of the earlier JSON file taken over, so that none is taken twice.
              QStringLiteral("CREATE TABLE IF NOT EXISTS `takenover` (`entry` TEXT PRIMARY KEY)")}) {
            if (!execHere(q, create, {}, error)) {
                const QString code = q.lastError().nativeErrorCode();
                if (code == sqliteCorrupt || code == sqliteNotADatabase) {
                    error->clear();
                    *damage = QStringLiteral("它的内容已损坏");
                }
                return false;
            }
        }
        return shapeChecked(error) && takeOverOldFile(error);
    }

    // A store of the previous version gets the columns added since, in one write transaction
    // (two programs that start at once add them once). One whose tables lack a column the program
    // reads was found damaged before (damageOf()).
    bool shapeChecked(QString *error)
    {
        QSqlQuery q(db());
        QStringList present;
        if (!columnsOf(QStringLiteral("business"), &present, error))
            return false;
        bool complete = true;
        for (const auto &c : addedColumns)
            complete = complete && present.contains(c.first);
        if (complete)
            return true;
        if (!execHere(q, QStringLiteral("BEGIN IMMEDIATE"), {}, error))
            return false;
        bool ok = columnsOf(QStringLiteral("business"), &present, error);
        for (int i = 0; ok && i < addedColumns.size(); ++i)
            if (!present.contains(addedColumns.at(i).first))
                ok = execHere(q, QStringLiteral("ALTER TABLE `business` ADD COLUMN `%1` %2").arg(addedColumns.at(i).first, addedColumns.at(i).second),
                          {}, error);
        if (!ok || !execHere(q, QStringLiteral("COMMIT"), {}, error)) {
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        return true;
    }

    bool columnsOf(const QString &table, QStringList *columns, QString *error)
    {
        columns->clear();
        QSqlQuery q(db());
        if (!execHere(q, QStringLiteral("PRAGMA table_info(`%1`)").arg(table), {}, error))
            return false;
        while (q.next())
            *columns << q.value(1).toString();
        return true;
    }

    // The entries of the earlier JSON file, once, inside one write transaction of the store (two
    // programs that start at once take them over one after the other); the file goes afterwards.
    // A file that cannot be read is set aside.
    bool takeOverOldFile(QString *error)
    {
        const QString old = UnsettledBusinesses::oldFilePath(m_path);
        if (!QFileInfo::exists(old) && !QFileInfo(old).isSymLink())
            return true;
        QSqlQuery q(db());
        if (!execHere(q, QStringLiteral("BEGIN IMMEDIATE"), {}, error))
            return false;
        bool ok = true;
        bool taken = false;
        const QFileInfo info(old);
        if (info.exists() || info.isSymLink()) {
            QString unreadable;
            QJsonArray entries;
            QFile f(old);
            if (info.isDir()) {
                unreadable = QStringLiteral("在它的位置上是一个文件夹");
            } else if (!f.open(QIODevice::ReadOnly)) {
                unreadable = QStringLiteral("无法读取它：%1").arg(f.errorString());
            } else {
                QJsonParseError parse;
                const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
                if (parse.error != QJsonParseError::NoError || !doc.isArray())
                    unreadable = QStringLiteral("它的内容已损坏");
                else
                    entries = doc.array();
                f.close();
            }
            if (!unreadable.isEmpty()) {
                ok = setAside(old, unreadable, false, error);
            }
            for (int i = 0; ok && i < entries.size(); ++i) {
                const QJsonObject o = entries.at(i).toObject();
                ok = execHere(q, QStringLiteral("INSERT OR IGNORE INTO `takenover` (`entry`) VALUES (?)"),
                          {QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))}, error);
                if (ok && q.numRowsAffected() == 1)
                    ok = execHere(q, QStringLiteral("INSERT INTO `business` (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?)").arg(entryColumns),
                              entryValues(o.value(QStringLiteral("site")).toString(), fromJson(o)), error);
            }
            taken = ok && unreadable.isEmpty();
        }
        if (!ok) {
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (!execHere(q, QStringLiteral("COMMIT"), {}, error)) {
            q.exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (taken)
            QFile::remove(old);
        return true;
    }

    // Renames a file that cannot be used to a free name beside it, with its journal, and notes
    // what the cashier should check. The store itself is set aside under a lock file, after
    // checking again that it is still unusable (another program may have set it aside and made
    // a new one meanwhile); the earlier JSON file under the store's write transaction.
    bool setAside(const QString &path, const QString &why, bool isStore, QString *error)
    {
        QLockFile lock(path + QStringLiteral(".lock"));
        if (isStore) {
            close();
            if (!lockWaiting(lock)) {
                *error = QStringLiteral("无法处理不能使用的文件“%1”：另一个程序正在处理它。").arg(native(path));
                return false;
            }
            QString busy;
            if (damageOf(path, &busy).isEmpty()) {
                *error = busy;
                return busy.isEmpty();
            }
        }
        const QString aside = asideName(path);
        if (!QDir().rename(path, aside)) {
            *error = QStringLiteral("文件“%1”不能使用（%2），也无法改名。").arg(native(path), why);
            return false;
        }
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            const QString beside = path + QLatin1String(suffix);
            if (QFileInfo::exists(beside))
                QDir().rename(beside, aside + QLatin1String(suffix));
        }
        m_setAside->append(asideNotice(path, why, aside));
        return true;
    }

    QString m_path;
    QString m_name;
    QStringList *m_setAside;
    mutable StoreThread m_thread;
};

// Whether the program that kept an entry still runs, asked on the store's thread.
bool programRunsFor(const Store &store, const QString &storePath, const QString &program)
{
    bool runs = false;
    store.onThread([&]() { runs = programRuns(storePath, program); });
    return runs;
}

// What this version keeps besides: the program, the server and session, the reason, a found
// outcome and a hand choice's mark.
const QString keptColumns =
    QStringLiteral("`owner`, `server`, `node`, `started`, `session`, `why`, `outcome`, `notice`, `handMark`, `tokenKept`");

UnsettledBusinesses::Kept keptOf(const QSqlQuery &q)
{
    UnsettledBusinesses::Kept k;
    k.id = q.value(0).toLongLong();
    k.site = q.value(1).toString();
    k.business = business(q.value(2).toString(), QDate::fromString(q.value(3).toString(), Qt::ISODate),
                          q.value(4).toInt(), q.value(5).toString(),
                          QDateTime::fromString(q.value(6).toString(), Qt::ISODate), q.value(7).toString(),
                          q.value(8), q.value(9).toString(), q.value(10).toString(), q.value(11).toString());
    k.owner = q.value(12).toString();
    k.business.server.data = q.value(13).toString();
    k.business.server.node = q.value(14).toString();
    k.business.server.startedSecs = q.value(15).toLongLong();
    k.business.server.session = q.value(16).toLongLong();
    k.business.unknownWhy = q.value(17).toString();
    k.outcome = q.value(18).toString();
    k.business.notice = q.value(19).toString();
    k.handMark = q.value(20).toString();
    k.business.tokenKept = q.value(21).toInt() == 1;
    return k;
}

// The entries of a site key; or, with `olderKeysOf`, the entries an earlier version kept under
// a server:port/database key for that database.
bool readEntries(const Store &store, const QString &site, QList<UnsettledBusinesses::Kept> *out, QString *error,
                 bool olderKeysOf = false)
{
    const QString select = QStringLiteral("SELECT `id`, %1, %2 FROM `business` ").arg(entryColumns, keptColumns);
    QList<UnsettledBusinesses::Kept> read;
    if (!store.exec(select + (olderKeysOf ? QStringLiteral("WHERE `site` LIKE ? ESCAPE '\\' ORDER BY `id`")
                                             : QStringLiteral("WHERE `site` = ? ORDER BY `id`")),
                    {olderKeysOf ? QStringLiteral("%/") + QString(site).replace(QLatin1String("\\"), QLatin1String("\\\\"))
                                                              .replace(QLatin1String("%"), QLatin1String("\\%"))
                                                              .replace(QLatin1String("_"), QLatin1String("\\_"))
                                 : site},
                    error, [&read](QSqlQuery &q) {
                        while (q.next())
                            read << keptOf(q);
                    }))
        return false;
    for (const UnsettledBusinesses::Kept &k : read)
        if (!olderKeysOf || !SiteIdentity::isId(k.site.section(QLatin1Char('/'), 0, 0)))
            *out << k;
    return true;
}

// The server a connection reaches, as it names itself.
struct ServerName
{
    QString host;   // @@hostname, lower-cased
    int port = 0;   // @@port
};

QString shortHost(const QString &host)
{
    return host.section(QLatin1Char('.'), 0, 0);
}

// Whether an earlier version's key (host:port/database) names the server `server` reached:
// the same port, and the server's own host name, or a name of this machine (localhost,
// 127.x.x.x, ::1, its host name, or no host at all) when the server runs on this machine.
bool namesServer(const QString &key, const ServerName &server)
{
    const QString hostPort = key.section(QLatin1Char('/'), 0, -2);
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || server.port <= 0 || server.host.isEmpty())
        return false;
    const QString host = hostPort.left(colon).toLower();
    const int port = hostPort.mid(colon + 1).toInt();
    if ((port > 0 ? port : 3306) != server.port)
        return false;
    if (host == server.host || shortHost(host) == shortHost(server.host))
        return true;
    const QString machine = QSysInfo::machineHostName().toLower();
    const bool local = host.isEmpty() || host == QLatin1String("localhost") || host.startsWith(QLatin1String("127."))
                       || host == QLatin1String("::1") || host == machine || shortHost(host) == shortHost(machine);
    return local && shortHost(server.host) == shortHost(machine);
}

// The text an outcome is kept under in the store, and back.
QString outcomeText(SettledAs as)
{
    switch (as) {
    case SettledAs::Stored:
        return QStringLiteral("stored");
    case SettledAs::Deleted:
        return QStringLiteral("deleted");
    case SettledAs::NotStored:
        break;
    }
    return QStringLiteral("notstored");
}

SettledAs outcomeOf(const BusinessResult &r)
{
    if (r.deleted)
        return SettledAs::Deleted;
    return r.earlierStored ? SettledAs::Stored : SettledAs::NotStored;
}

// A kept outcome as settleEarlier() would have returned it.
BusinessResult keptOutcome(const UnsettledBusinesses::Kept &k)
{
    BusinessResult r = k.business;
    r.outcomeUnknown = false;
    r.lookedUp = true;
    r.unknownWhy.clear();
    r.message.clear();
    r.deleted = k.outcome == QLatin1String("deleted");
    r.earlierStored = r.deleted || k.outcome == QLatin1String("stored");
    r.ok = r.earlierStored;
    return r;
}

void sortInto(UnsettledBusinesses::Settled *s, const BusinessResult &r)
{
    switch (outcomeOf(r)) {
    case SettledAs::Stored:
        s->stored << r;
        break;
    case SettledAs::Deleted:
        s->deleted << r;
        break;
    case SettledAs::NotStored:
        s->notStored << r;
        break;
    }
}

// Tells the program's frames of the businesses of its own that their cashier has been told of.
void forgetRemembered(const QString &token);

// Whether this program tells its cashier now, for the first time, what was found about another
// running program's business (the token's).
bool firstToldHere(const QString &token)
{
    static QMutex guard;
    static QSet<QString> told;
    QMutexLocker locked(&guard);
    if (told.contains(token))
        return false;
    told.insert(token);
    return true;
}

void announce(const QList<BusinessResult> &told)
{
    for (const BusinessResult &r : told)
        forgetRemembered(r.token);
    for (const BusinessResult &r : told)
        emit UnsettledBusinessEvents::instance()->settled(r.token, int(outcomeOf(r)), r.number.date, r.number.serial);
}

// An entry whose outcome is known: forgotten by this program when it is its own (or its program
// has ended), kept with its outcome for its program otherwise. True when this program is to tell it (it forgot it);
// false when it was gone already (another program told it) or kept for its program.
bool forgetOrKeep(const Store &store, const QString &path, const UnsettledBusinesses::Kept &e, const BusinessResult &r,
                  QString *error)
{
    if (e.owner != UnsettledBusinesses::programId() && programRunsFor(store, path, e.owner)) {
        store.exec(QStringLiteral("UPDATE `business` SET `outcome` = ?, `notice` = ? WHERE `id` = ? AND `outcome` IS NULL"),
                   {outcomeText(outcomeOf(r)), r.notice, e.id}, error);
        return false;
    }
    // Told only by the program that forgets it: another program of the desk may have settled it
    // at the same moment, and told its own cashier.
    int deleted = 0;
    return store.exec(QStringLiteral("DELETE FROM `business` WHERE `id` = ?"), {e.id}, error,
                      [&deleted](QSqlQuery &q) { deleted = q.numRowsAffected(); })
           && deleted == 1;
}

QString newMark()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// What this program knows of its own businesses whose outcome stayed unknown, by site key,
// whatever became of the store's file: the store is the memory for after the program ends, never
// the only thing between a cashier and a second charge.
struct Remembered
{
    QMutex mutex;
    QMap<QString, QList<BusinessResult>> bySite;
};
Remembered &remembered()
{
    static Remembered r;
    return r;
}
void remember(const QString &site, const BusinessResult &b)
{
    if (b.token.isEmpty())
        return;
    Remembered &r = remembered();
    QMutexLocker locked(&r.mutex);
    QList<BusinessResult> &list = r.bySite[site];
    for (const BusinessResult &known : list)
        if (known.token == b.token)
            return;
    list << b;
}
void forgetRemembered(const QString &token)
{
    Remembered &r = remembered();
    QMutexLocker locked(&r.mutex);
    for (auto it = r.bySite.begin(); it != r.bySite.end(); ++it)
        for (int i = it->size() - 1; i >= 0; --i)
            if (it->at(i).token == token)
                it->removeAt(i);
}
QList<BusinessResult> rememberedOf(const QString &site)
{
    Remembered &r = remembered();
    QMutexLocker locked(&r.mutex);
    return r.bySite.value(site);
}

// Keeps a business in the store as this program's; its id in *id.
bool insertEntry(const Store &store, const QString &site, const BusinessResult &business, QString *error, qint64 *id = nullptr)
{
    const ServerIdentity &where = business.server;
    return store.exec(QStringLiteral("INSERT INTO `business` (%1, `owner`, `server`, `node`, `started`, `session`, `why`, "
                                     "`tokenKept`) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                          .arg(entryColumns),
                      entryValues(site, business)
                          + QVariantList{UnsettledBusinesses::programId(), where.data, where.node,
                                         where.startedSecs > 0 ? QVariant(where.startedSecs) : QVariant(),
                                         where.session > 0 ? QVariant(where.session) : QVariant(), business.unknownWhy,
                                         business.tokenKept ? 1 : 0},
                      error, [id](QSqlQuery &q) {
                          if (id)
                              *id = q.lastInsertId().toLongLong();
                      });
}

} // namespace

UnsettledBusinessEvents *UnsettledBusinessEvents::instance()
{
    static UnsettledBusinessEvents *events = new UnsettledBusinessEvents;
    return events;
}

UnsettledBusinesses::UnsettledBusinesses(const QString &path) : m_path(path) {}

QString UnsettledBusinesses::defaultPath()
{
    return QDir::current().filePath(QStringLiteral("unsettled-businesses.db"));
}

QString UnsettledBusinesses::oldFilePath(const QString &storePath)
{
    return QFileInfo(storePath).dir().filePath(QStringLiteral("unsettled-businesses.json"));
}

QString UnsettledBusinesses::programId()
{
    static const QString id = QStringLiteral("%1%2").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    return id;
}

QString UnsettledBusinesses::siteOf(const QSqlDatabase &db, QString *error)
{
    QSqlError e;
    const QString id = SiteIdentity::current(db, &e);
    if (id.isEmpty()) {
        if (error)
            *error = sqlErrorText(e);
        return QString();
    }
    return id + QLatin1Char('/') + db.databaseName();
}

QString UnsettledBusinesses::spelledSiteOf(const QSqlDatabase &db)
{
    return QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

QList<UnsettledBusinesses::Kept> UnsettledBusinesses::of(const QString &site, QString *error) const
{
    QList<Kept> list;
    if (!anythingAt(m_path))
        return list;
    const DbWait::Scope waiting(storeWaitName(), DbWait::Scope::NamedUnlessEnclosed);
    Store store(m_path, &m_setAside);
    QString e;
    if (!store.open(&e) || !readEntries(store, site, &list, &e)) {
        if (error)
            *error = e;
        list.clear();
    }
    return list;
}

bool UnsettledBusinesses::add(const QString &site, const BusinessResult &business, QString *error) const
{
    // Known to this program first, whatever becomes of the file.
    remember(site, business);
    const DbWait::Scope waiting(storeWaitName(), DbWait::Scope::NamedUnlessEnclosed);
    Store store(m_path, &m_setAside);
    if (!store.open(error))
        return false;
    const QString path = m_path;
    store.onThread([path]() { holdProgramLock(path); });
    return insertEntry(store, site, business, error);
}

UnsettledBusinesses::Settled UnsettledBusinesses::settleAll(BusinessWriter &writer, const QString &site) const
{
    return settle(writer, site, 0);
}

UnsettledBusinesses::Settled UnsettledBusinesses::settle(BusinessWriter &writer, const QString &site, qint64 onlyId) const
{
    Settled s;
    // This program's own businesses, also those the store no longer holds (its file deleted,
    // replaced or set aside since, or their keeping failed).
    const QList<BusinessResult> inMemory = onlyId == 0 ? rememberedOf(site) : QList<BusinessResult>();
    if (!anythingAt(m_path) && inMemory.isEmpty())
        return s;
    QList<BusinessResult> told;
    {
        const DbWait::Scope waiting(storeWaitName(), DbWait::Scope::NamedUnlessEnclosed);
        Store store(m_path, &m_setAside);
        QList<Kept> entries;
        QList<Kept> older;
        const QString database = writer.database().databaseName();
        if (!store.open(&s.error) || !readEntries(store, site, &entries, &s.error)
            || !readEntries(store, database, &older, &s.error, true)) {
            s.setAside = setAsideNotice();
            return s;
        }

        // Entries an earlier version kept for this database under a server:port/database key:
        // moved to the site's identity when the key names this server; one of another server name
        // only when the site holds its token (then it is this site's, and stored).
        if (!older.isEmpty()) {
            ServerName server;
            QSqlQuery q(writer.database());
            if (q.exec(QStringLiteral("SELECT @@hostname, @@port")) && q.next())
                server = ServerName{q.value(0).toString().toLower(), q.value(1).toInt()};
            const QString spelled = spelledSiteOf(writer.database());
            for (Kept k : older) {
                bool ours = k.site == spelled || namesServer(k.site, server);
                if (!ours) {
                    // Only read: nothing is written into a site the entry may not belong to.
                    bool found = false;
                    QString why;
                    ours = writer.tokenFound(k.business, &found, &why) && found;
                }
                if (!ours)
                    continue;
                if (!store.exec(QStringLiteral("UPDATE `business` SET `site` = ? WHERE `id` = ?"), {site, k.id}, &s.error))
                    break;
                k.site = site;
                entries << k;
            }
        }

        for (const Kept &e : entries) {
            if (onlyId != 0 && e.id != onlyId)
                continue;
            QString error;
            // An entry of another program of the desk that still runs: what is found is kept for
            // it, and told to this program's cashier as well, once (with its number, property
            // and amount), so that the same money is not taken again here.
            const bool othersRunning = e.owner != programId() && programRunsFor(store, m_path, e.owner);
            const auto tellHere = [&](const BusinessResult &r) {
                if (othersRunning && firstToldHere(r.token))
                    s.othersFound << r;
            };
            if (!e.outcome.isEmpty()) {
                // Found by another program: told by the program that kept it, or, once that one
                // has ended, by this one.
                const BusinessResult r = keptOutcome(e);
                if (forgetOrKeep(store, m_path, e, r, &error)) {
                    sortInto(&s, r);
                    told << r;
                } else {
                    tellHere(r);
                }
            } else {
                const BusinessResult r = writer.settleEarlier(e.business);
                if (r.outcomeUnknown) {
                    store.exec(QStringLiteral("UPDATE `business` SET `why` = ? WHERE `id` = ?"), {r.unknownWhy, e.id}, &error);
                    Kept k = e;
                    k.business = r;
                    s.unknown << k;
                    continue;
                }
                if (forgetOrKeep(store, m_path, e, r, &error)) {
                    sortInto(&s, r);
                    told << r;
                } else {
                    tellHere(r);
                }
            }
            if (!error.isEmpty() && s.error.isEmpty())
                s.error = error;
        }

        QSet<QString> inStore;
        for (const Kept &e : entries + older)
            inStore << e.business.token;
        for (const BusinessResult &b : inMemory) {
            if (inStore.contains(b.token))
                continue;
            const BusinessResult r = writer.settleEarlier(b);
            if (r.outcomeUnknown) {
                // Kept in the store again, so that it outlives the program.
                Kept k;
                k.site = site;
                k.business = r;
                k.owner = programId();
                QString error;
                insertEntry(store, site, r, &error, &k.id);
                s.unknown << k;
                continue;
            }
            sortInto(&s, r);
            told << r;
        }
        s.setAside = setAsideNotice();
    }
    announce(told);
    return s;
}

UnsettledBusinesses::HandCheck UnsettledBusinesses::checkBeforeHand(BusinessWriter &writer, const Kept &entry) const
{
    HandCheck check;
    const DbWait::Scope waiting(QStringLiteral("核对未查明的业务"));
    // The entry as the look-up left it: found (Told), an error, or still unknown (*left).
    const auto foundNow = [&](const Settled &s, BusinessResult *left) {
        if (!s.error.isEmpty()) {
            check.why = s.error;
            return true;
        }
        for (const Kept &k : s.unknown)
            if (k.id == entry.id) {
                *left = k.business;
                return false;
            }
        check.what = HandCheck::Told;
        check.found = s;
        return true;
    };
    // Where releasing it would write, and where it was saved: what the release box names.
    const auto releasable = [&](const QString &why) {
        check.what = HandCheck::Refused;
        check.why = why;
        check.mayRelease = true;
        check.savedOn = entry.business.server.isValid() || !entry.business.server.node.isEmpty()
                            ? entry.business.server.describe()
                            : QStringLiteral("（本收费台没有记下）");
        const ServerIdentity here = ServerIdentity::read(writer.database());
        check.here = here.isValid() ? here.describe() : QStringLiteral("现在连接的服务器");
        return check;
    };
    // 1. Looked up again, briefly: a write on the server may settle it by now.
    BusinessResult left;
    {
        const int seconds = writer.lookupSeconds, readSeconds = writer.lookupReadSeconds;
        writer.lookupSeconds = 3;
        writer.lookupReadSeconds = 2;
        const Settled first = settle(writer, entry.site, entry.id);
        writer.lookupSeconds = seconds;
        writer.lookupReadSeconds = readSeconds;
        if (foundNow(first, &left))
            return check;
    }
    if (DbWait::stopped()) {
        check.why = QStringLiteral("已停止等待，没有核对完。");
        return check;
    }
    if (left.otherServer)
        return releasable(left.unknownWhy);
    if (left.fenced) {
        // A write settled that its transaction can never commit any more: what the cash journal
        // shows now stays.
        check.what = HandCheck::MayChoose;
        check.why = QStringLiteral("服务器上已没有什么能改变它的结果。") + left.unknownWhy;
        return check;
    }
    // 2. The write could not be made: the session that saved it may still hold its rows. It is
    //    ended on its own server and seen gone.
    QSqlDatabase db = writer.database();
    QSqlError error;
    if (DbSession::ensureQuietly(db, &error) == DbSession::Check::Lost) {
        check.why = QStringLiteral("无法连接服务器：") + sqlErrorText(error);
        return check;
    }
    const ServerIdentity &savedOn = entry.business.server;
    if (!savedOn.isValid())
        return releasable(QStringLiteral("本收费台没有记下这笔业务保存时的会话，不能结束它。") + left.unknownWhy);
    QString sessionWhy;
    const ServerSessions::End end = ServerSessions::endSession(db, savedOn, 30, &sessionWhy);
    if (end == ServerSessions::End::OtherServer)
        return releasable(sessionWhy);
    if (end != ServerSessions::End::Gone) {
        check.why = sessionWhy;
        return check;
    }
    // 3. Looked up once more: with the session gone the write can be made.
    const Settled again = settle(writer, entry.site, entry.id);
    if (foundNow(again, &left))
        return check;
    if (left.otherServer)
        return releasable(left.unknownWhy);
    if (!left.fenced) {
        check.why = QStringLiteral("查找没有完成（%1），请稍后再查找。").arg(left.unknownWhy);
        return check;
    }
    check.what = HandCheck::MayChoose;
    check.why = sessionWhy + left.unknownWhy;
    return check;
}

bool UnsettledBusinesses::release(BusinessWriter &writer, const Kept &chosen, const QString &user, const QString &module,
                                  QString *told, QString *error) const
{
    // The token written as abandoned on the server at hand first: the release stands on it, and
    // a try made again finds it there.
    const BusinessResult fenced = writer.releaseHere(chosen.business);
    if (fenced.outcomeUnknown) {
        *error = fenced.message;
        return false;
    }
    ServerIdentity here = ServerIdentity::read(writer.database());
    const QString where = here.isValid() ? here.describe() : QStringLiteral("现在连接的服务器");
    const bool stored = fenced.earlierStored;
    if (!settleByHand(writer, chosen, stored, user, module, error, Choice::Release, where))
        return false;
    *told = stored ? fenced.notice + QStringLiteral("（已在%1上查到它，不再作为未查明的业务。）").arg(where)
                   : QStringLiteral("业务号%1已经释放：它在%2上的保存标记已经作废，这笔业务在这台服务器上算作没有保存；"
                                    "这已记入小区日志。")
                         .arg(chosen.business.number.siteText(), where);
    return true;
}

bool UnsettledBusinesses::settleByHand(BusinessWriter &writer, const Kept &chosen, bool stored, const QString &user,
                                       const QString &module, QString *error) const
{
    return settleByHand(writer, chosen, stored, user, module, error, Choice::Hand, QString());
}

bool UnsettledBusinesses::settleByHand(BusinessWriter &writer, const Kept &chosen, bool stored, const QString &user,
                                       const QString &module, QString *error, Choice choice, const QString &where) const
{
    const DbWait::Scope waiting(QStringLiteral("记录对未查明业务的确认"));
    // The entry as it is kept now, its mark claimed when it has none yet.
    Kept entry;
    {
        Store store(m_path, &m_setAside);
        QList<Kept> entries;
        if (!store.open(error) || !readEntries(store, chosen.site, &entries, error))
            return false;
        for (const Kept &k : entries)
            if (k.id == chosen.id)
                entry = k;
        if (entry.id == 0 || !entry.outcome.isEmpty()) {
            *error = QStringLiteral("这笔业务已经查明或确认，不在本收费台未查明的业务中了。");
            return false;
        }
        if (entry.handMark.isEmpty()) {
            const QString mark = newMark();
            int marked = 0;
            if (!store.exec(QStringLiteral("UPDATE `business` SET `handMark` = ? WHERE `id` = ? AND `handMark` IS NULL"),
                            {mark, entry.id}, error, [&marked](QSqlQuery &q) { marked = q.numRowsAffected(); }))
                return false;
            if (marked == 1) {
                entry.handMark = mark;
            } else {
                bool found = false;
                if (!store.exec(QStringLiteral("SELECT `handMark` FROM `business` WHERE `id` = ?"), {entry.id}, error,
                                [&](QSqlQuery &q) {
                                    found = q.next();
                                    if (found)
                                        entry.handMark = q.value(0).toString();
                                })
                    || !found)
                    return false;
            }
        }
    }
    // A try before may have written the row (its answer lost): it is not written again.
    const QString text = choice == Choice::Release ? releaseLogText(entry.business, stored, where, entry.handMark)
                                                   : handLogText(entry.business, stored, entry.handMark);
    const SqlStatement find(QStringLiteral("SELECT `描述` FROM `log` WHERE LOCATE(?, `描述`) > 0 LIMIT 1"),
                            {QStringLiteral("（标记%1）").arg(entry.handMark)});
    QSqlQuery found(writer.database());
    QString why;
    if (!BusinessWriter::lookUp(writer.database(), find, &found, &why, 30)) {
        *error = QStringLiteral("没能查找小区日志（%1），这笔业务仍然留在未查明的业务中，请稍后再确认。").arg(why);
        return false;
    }
    bool logged = found.next();
    if (logged)
        stored = found.value(0).toString().contains(QStringLiteral("确认已经保存"))
                 || found.value(0).toString().contains(QStringLiteral("查到已经保存"));
    if (!logged) {
        const TxResult r = writer.run([&](TxContext &tx) {
            return tx.exec(BusinessWriter::logRow(user, module, text));
        });
        logged = r.ok;
        if (!r.ok && r.outcomeUnknown) {
            QSqlQuery again(writer.database());
            if (BusinessWriter::lookUp(writer.database(), find, &again, &why, 30))
                logged = again.next();
            else {
                *error = QStringLiteral("记入小区日志时与服务器的连接断开，无法确定是否已经记入（%1）。这笔业务仍然留在未查明的业务中，"
                                        "再次确认时程序会先查找这条日志，不会重复记录。").arg(why);
                return false;
            }
        }
        if (!logged) {
            *error = QStringLiteral("没能记入小区日志，这笔业务仍然留在未查明的业务中：")
                     + (r.ok || r.outcomeUnknown ? QStringLiteral("日志没有写入。") : r.message);
            return false;
        }
    }
    // Logged: forgotten, or kept as settled for the program that kept it.
    BusinessResult r = entry.business;
    r.outcomeUnknown = false;
    r.lookedUp = true;
    r.earlierStored = stored;
    r.ok = stored;
    r.notice = choice == Choice::Release
                   ? QStringLiteral("上次保存时没有得到服务器答复的业务（业务号%1），已由%2在%3上释放（%4）。")
                         .arg(r.number.siteText(), user, where, stored ? QStringLiteral("查到已经保存") : QStringLiteral("算作没有保存"))
                   : QStringLiteral("上次保存时没有得到服务器答复的业务（业务号%1），已由%2核对现金流水账后确认%3。")
                         .arg(r.number.siteText(), user, stored ? QStringLiteral("已经保存") : QStringLiteral("没有保存"));
    QList<BusinessResult> told;
    {
        const DbWait::Scope store(storeWaitName(), DbWait::Scope::NamedUnlessEnclosed);
        Store kept(m_path, &m_setAside);
        if (!kept.open(error))
            return false;
        QString failed;
        if (forgetOrKeep(kept, m_path, entry, r, &failed))
            told << r;
        if (!failed.isEmpty()) {
            *error = QStringLiteral("已记入小区日志，但没能从未查明的业务中去掉它：") + failed;
            return false;
        }
    }
    announce(told);
    return true;
}

QString UnsettledBusinesses::handLogText(const BusinessResult &b, bool stored, const QString &mark)
{
    const MoneyRow &m = b.written;
    const QString number = b.number.date.isValid() && b.number.serial > 0 ? b.number.logText() : QStringLiteral("（不详）");
    QString what = m.isValid() ? QStringLiteral("%1,%2,%3元").arg(m.type, m.realtyCode, centsToYuanText(m.amountCents))
                               : QStringLiteral("房产金额不详");
    return QStringLiteral("核对未查明业务№%1,%2:确认%3（标记%4）")
        .arg(number, what, stored ? QStringLiteral("已经保存") : QStringLiteral("没有保存"), mark);
}

QString UnsettledBusinesses::releaseLogText(const BusinessResult &b, bool stored, const QString &where, const QString &mark)
{
    const MoneyRow &m = b.written;
    const QString number = b.number.date.isValid() && b.number.serial > 0 ? b.number.logText() : QStringLiteral("（不详）");
    const QString what = m.isValid() ? QStringLiteral("%1,%2,%3元").arg(m.type, m.realtyCode, centsToYuanText(m.amountCents))
                                     : QStringLiteral("房产金额不详");
    const QString saved = b.server.describe();
    return QStringLiteral("释放未查明业务№%1,%2:原%3,在%4%5（标记%6）")
        .arg(number, what, saved, where, stored ? QStringLiteral("查到已经保存") : QStringLiteral("作废"), mark);
}

bool UnsettledBusinesses::maySettleByHand(int userRank, const QDate &businessDate, const QDate &today)
{
    if (userRank < 0 || userRank == 6)
        return false;
    const int rank = userRank % 100;
    if (rank <= 2)
        return true;
    if (rank != 3 || !businessDate.isValid() || !today.isValid())
        return false;
    return businessDate >= QDate(today.year(), today.month(), 1);
}

QString UnsettledBusinesses::owedText(const BusinessResult &earlier, const MoneyRow &saved)
{
    const MoneyRow &m = earlier.written;
    if (saved.isValid() && m.isValid() && saved.type == m.type && saved.realtyCode == m.realtyCode
        && saved.amountCents == m.amountCents)
        return QStringLiteral("这次保存的业务与它的类型、房产和金额都相同：这次收的如果就是它的钱，它已经收取，不要再次收取；"
                              "否则它仍未收取。");
    return QStringLiteral("它仍未收取（系统中没有这笔业务）：当时如果已经收下它的钱，请为它重新办理。");
}

QString UnsettledBusinesses::Settled::text() const
{
    QStringList lines;
    for (const BusinessResult &r : stored)
        lines << r.notice;
    for (const BusinessResult &r : deleted)
        lines << r.notice;
    for (const BusinessResult &r : notStored)
        lines << r.notice + owedText(r, MoneyRow());
    for (const BusinessResult &r : othersFound)
        lines << QStringLiteral("本收费台同时运行的另一个程序保存的业务：") + r.notice
                     + (r.earlierStored && !r.deleted ? QStringLiteral("不要在这里再次收取。")
                                                       : QStringLiteral("那个程序的收费员会得到同样的提示。"));
    if (!error.isEmpty())
        lines << QStringLiteral("本收费台记录未查明业务的文件出错：") + error;
    if (!setAside.isEmpty())
        lines << setAside;
    return lines.join(QLatin1Char('\n'));
}

QString UnsettledBusinesses::promise()
{
    return QStringLiteral("本收费台下次在这个小区保存任何业务之前（也包括重新启动程序、重新登录之后），程序会先查找这笔业务。");
}

QString UnsettledBusinesses::stillUnknownText()
{
    return QStringLiteral("本收费台以前在这个小区保存的下列业务仍然无法确定是否已经保存，查明之前本收费台在这个小区不保存新的业务。"
                          "可以“重新查找”；有删除业务权限的用户核对现金流水账后，也可以在这里确认它们。");
}

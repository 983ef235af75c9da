#include "charging/unsettledbusinesses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>

namespace {

QJsonObject toJson(const QString &site, const BusinessResult &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("site"), site);
    o.insert(QStringLiteral("token"), r.token);
    o.insert(QStringLiteral("date"), r.number.date.toString(Qt::ISODate));
    o.insert(QStringLiteral("serial"), r.number.serial);
    o.insert(QStringLiteral("format"), r.number.format);
    o.insert(QStringLiteral("savedAt"), r.savedAt.toString(Qt::ISODate));
    o.insert(QStringLiteral("commitError"), r.tx.error.nativeErrorCode());
    if (r.written.isValid()) {
        o.insert(QStringLiteral("amountCents"), QString::number(r.written.amountCents));
        o.insert(QStringLiteral("type"), r.written.type);
        o.insert(QStringLiteral("realtyCode"), r.written.realtyCode);
        o.insert(QStringLiteral("cashier"), r.written.cashier);
    }
    return o;
}

BusinessResult fromJson(const QJsonObject &o)
{
    BusinessResult r;
    r.token = o.value(QStringLiteral("token")).toString();
    r.number.date = QDate::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    r.number.serial = o.value(QStringLiteral("serial")).toInt();
    r.number.format = o.value(QStringLiteral("format")).toString();
    r.savedAt = QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODate);
    if (o.contains(QStringLiteral("type")))
        r.written = MoneyRow{r.number.date, r.number.serial, o.value(QStringLiteral("amountCents")).toString().toLongLong(),
                             o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("realtyCode")).toString(),
                             o.value(QStringLiteral("cashier")).toString()};
    // What the save ended with: an unknown outcome, and how COMMIT failed (its messages differ).
    const QString code = o.value(QStringLiteral("commitError")).toString();
    r.tx.outcomeUnknown = true;
    r.tx.error = QSqlError(QString(), QString(), QSqlError::TransactionError, code);
    r.tx.kind = sqlErrorKind(r.tx.error);
    r.outcomeUnknown = true;
    return r;
}

} // namespace

UnsettledBusinesses::UnsettledBusinesses(const QString &path) : m_path(path) {}

QString UnsettledBusinesses::defaultPath()
{
    return QDir::current().filePath(QStringLiteral("unsettled-businesses.json"));
}

QString UnsettledBusinesses::siteOf(const QSqlDatabase &db)
{
    return QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

namespace {

// Every entry of the file; false with *error when it exists and cannot be read.
bool readAll(const QString &path, QJsonArray *entries, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件“%1”（%2）。").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error)
            *error = QStringLiteral("文件“%1”的内容已损坏，无法读取。").arg(QDir::toNativeSeparators(path));
        return false;
    }
    *entries = doc.array();
    return true;
}

bool writeAll(const QString &path, const QJsonArray &entries, QString *error)
{
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(entries).toJson()) >= 0 && f.commit())
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件“%1”（%2）。").arg(QDir::toNativeSeparators(path), f.errorString());
    return false;
}

} // namespace

QList<BusinessResult> UnsettledBusinesses::of(const QString &site, QString *error) const
{
    QList<BusinessResult> list;
    QJsonArray entries;
    if (!readAll(m_path, &entries, error))
        return list;
    for (const QJsonValue &v : entries) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("site")).toString() == site)
            list << fromJson(o);
    }
    return list;
}

bool UnsettledBusinesses::add(const QString &site, const BusinessResult &business, QString *error) const
{
    QJsonArray entries;
    if (!readAll(m_path, &entries, error))
        return false;
    entries.append(toJson(site, business));
    return writeAll(m_path, entries, error);
}

bool UnsettledBusinesses::remove(const QString &site, const QString &token, QString *error) const
{
    QJsonArray entries;
    if (!readAll(m_path, &entries, error))
        return false;
    QJsonArray kept;
    for (const QJsonValue &v : entries) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("site")).toString() != site || o.value(QStringLiteral("token")).toString() != token)
            kept.append(o);
    }
    if (kept.size() == entries.size())
        return true;
    return kept.isEmpty() ? QFile::remove(m_path) || !QFile::exists(m_path) : writeAll(m_path, kept, error);
}

UnsettledBusinesses::Settled UnsettledBusinesses::settleAll(BusinessWriter &writer) const
{
    Settled s;
    const QString site = siteOf(writer.database());
    const QList<BusinessResult> earlier = of(site, &s.error);
    for (const BusinessResult &e : earlier) {
        const BusinessResult r = writer.settleEarlier(e);
        if (r.outcomeUnknown) {
            s.unknown << r;
            continue;
        }
        (r.earlierStored ? s.stored : s.notStored) << r;
        QString error;
        if (!remove(site, e.token, &error) && s.error.isEmpty())
            s.error = error;
    }
    return s;
}

QString UnsettledBusinesses::Settled::text() const
{
    QStringList lines;
    for (const BusinessResult &r : stored)
        lines << r.notice;
    for (const BusinessResult &r : notStored)
        lines << r.notice;
    for (const BusinessResult &r : unknown)
        lines << r.message;
    if (!error.isEmpty())
        lines << QStringLiteral("本收费台记录未查明业务的文件出错：") + error;
    return lines.join(QLatin1Char('\n'));
}

QString UnsettledBusinesses::promise()
{
    return QStringLiteral("本收费台下次在这个小区保存任何业务之前（也包括重新启动程序、重新登录之后），程序会先查找这笔业务。");
}

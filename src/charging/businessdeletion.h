#pragma once
// Deleting one saved business: the plain part behind ClsDeleBusiness (no dialog, no box).
//
// The `money` row stays, marked with the time, person and reason; what the business wrote into
// the detail tables is undone by its type; a log row is written; all in one transaction. The
// guards (already deleted, deposit refunded, a later prepayment of the property) are locking
// reads inside that transaction, made after the property's guard row was changed
// (realtyguard.h; a deposit's refund also changes the deposit's own row), so a refund or
// prepayment saved at the same moment cannot slip between the check and the delete, on one
// server or on a cluster. A deletion that lost such a conflict is run again.
//
// A periodic fee of the business that a later business of the property charged again is not
// refused: the later business goes on from where this one ended, so the months of this one will
// not be offered again. The operator is asked first (laterCharges, laterChargesQuestion), and
// remove() is told which later businesses the operator accepted; one that appeared since is
// refused inside the transaction.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "charging/businessnumber.h"
#include "connection/transactionrunner.h"

class BusinessDeletion
{
public:
    // format: the site's number format (lshDateFormat); it decides how datePart is read.
    BusinessDeletion(const QSqlDatabase &db, const QString &format);

    // The five business types that can be deleted.
    static bool isKnownType(const QString &type);

    // The stored business of the number (deleted ones included); *error on a failed query (its
    // message: sqlErrorText()).
    BusinessNumber::Stored look(const QString &datePart, const QString &serial, QSqlError *error = nullptr) const;

    // The reasons offered: those already used, most frequent first, then "错误收取", "客户撤销"
    // and "业务测试" unless already there.
    QStringList reasons() const;

    // The question text shown with the reason choice.
    static QString questionText(const BusinessNumber::Stored &business, const QString &datePart,
                                const QString &serial);

    // The statements that undo what a business of the type wrote into the detail tables (not the
    // `money` row). Empty for an unknown type or an ill-formed number.
    static SqlStatementList undoStatements(const QString &type, const QString &datePart,
                                           const QString &serial, const QString &format);

    // A periodic fee of the business that a later business of the same property charged again.
    struct LaterCharge
    {
        QString fee;         // 费用名称
        QDate date;          // 收取日期 of the later business
        int serial = 0;      // 流水号 of the later business
        bool operator==(const LaterCharge &o) const
        {
            return fee == o.fee && date == o.date && serial == o.serial;
        }
    };
    // The later charges of the business's periodic fees (rows with a 计费日期), latest business
    // order; *error on a failed query (its message: sqlErrorText()).
    QList<LaterCharge> laterCharges(const BusinessNumber::Stored &business, QSqlError *error = nullptr) const;
    // Their statement: 费用名称, 收取日期 and 流水号 of each; and the same rows inside the
    // deleting transaction, locked by key (lockedread.h).
    static SqlStatement laterChargesStatement(const QDate &date, int serial);
    static LockedRead laterChargesRead(const QDate &date, int serial);
    // The question asked before deleting such a business: names the later businesses and says
    // that the months of this one will not be charged again.
    static QString laterChargesQuestion(const QString &number, const QList<LaterCharge> &later,
                                        const QString &format);

    struct Outcome
    {
        bool ok = false;
        QString message;     // empty when ok
        QString type;        // 业务类型 of the business, when it was found
        TxResult tx;
    };
    // Deletes the business in one transaction: re-reads and locks its money row (refused when
    // gone or already deleted), checks the guards of its type, undoes its detail rows, marks the
    // money row (删除时间 NOW(), 删除人 = user cut to the column, 删除原因 = reason cut to 100)
    // and writes the log row (模块 = type). Nothing is changed on any refusal or failure.
    // accepted: the later charges the operator agreed to (laterCharges); any other one found
    // inside the transaction refuses the deletion.
    // When the answer to COMMIT is lost, the deletion is looked up on a new session: its money row
    // marked deleted by this user for this reason, and its detail rows undone, is a deletion
    // (ok); a money row still unmarked is none (the message says that nothing changed); when it
    // cannot be told, the message says so and what to check.
    Outcome remove(const QString &datePart, const QString &serial, const QString &reason,
                   const QString &user, const QList<LaterCharge> &accepted = {}) const;

    // A refusal that no reason can change, read for the business as it is stored now: a taken
    // deposit that has been refunded, a prepayment that a later prepayment of the property
    // continues. Empty when there is none (and for the other types). The deletion tells it
    // before it asks anything; remove() makes the same check again, locked, in its transaction.
    // *error on a failed query (its message: sqlErrorText()).
    QString guardRefusal(const BusinessNumber::Stored &business, const QString &datePart, const QString &serial,
                         QSqlError *error = nullptr) const;
    // Its read (its `from` empty for the types without such a guard), made as a locking read by
    // key inside the deleting transaction (lockedread.h), and the refusal read from its first row
    // (empty when there is none: no row).
    static LockedRead guardRead(const BusinessNumber::Stored &business, const QString &datePart,
                                const QString &serial, const QString &format);
    QString guardRefusalOf(const BusinessNumber::Stored &business, const QVariantList &row) const;

    // The log text of a deletion: "删除№" + datePart + serial (4 digits) + "号业务".
    static QString logText(const QString &datePart, const QString &serial);

private:
    void settleLostCommit(Outcome *out, const QString &datePart, const QString &serial, const QString &reason,
                          const QString &user) const;

    QSqlDatabase m_db;
    QString m_format;
};

#pragma once
// Deletes one saved business by its number, after asking the operator for a reason. A plain
// class: the caller creates it for one number, calls deleteBusiness() and reads message and
// type. The work itself is BusinessDeletion (UI-free); this class adds the reason question.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

class ClsDeleBusiness
{
public:
    ClsDeleBusiness(const QString &datePart, const QString &serial);

    // A non-empty argument replaces the stored part first. True when the business was deleted;
    // otherwise message says why ("放弃删除。" when the operator cancelled: cancelled is then
    // true, and no box need say so). A serial of fewer than four digits is padded with zeros,
    // so every text names the number as receipts print it.
    bool deleteBusiness(const QString &datePart = QString(), const QString &serial = QString());

    QString message;          // empty after a successful deletion
    bool cancelled = false;   // the operator answered a question of the deletion with No or Cancel
    QString type;             // 业务类型 of the business, once read
    QString datePart;
    QString serial;
    QString sqlDatePattern;   // "%Y%m" on monthly sites, else "%y%m%d"
    QStringList reasons;      // offered in the question, most used first

    // Asks for the reason: an editable choice of items, the first preselected. Returns false
    // when cancelled. Tests replace it; by default a QInputDialog over the work area.
    using ReasonAsker = std::function<bool(QWidget *parent, const QString &label,
                                           const QStringList &items, QString *reason)>;
    static ReasonAsker &reasonAsker();
};

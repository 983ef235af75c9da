#include "charging/clsdelebusiness.h"

#include "charging/businessdeletion.h"
#include "charging/businessnumber.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/sqlerrortext.h"

#include <QInputDialog>
#include <QMdiArea>
#include <QSqlDatabase>

ClsDeleBusiness::ReasonAsker &ClsDeleBusiness::reasonAsker()
{
    static ReasonAsker asker = [](QWidget *parent, const QString &label, const QStringList &items,
                                  QString *reason) {
        bool ok = false;
        *reason = QInputDialog::getItem(parent, QStringLiteral("对话框"), label, items, 0, true, &ok);
        return ok;
    };
    return asker;
}

ClsDeleBusiness::ClsDeleBusiness(const QString &datePart, const QString &serial)
    : datePart(datePart), serial(serial), sqlDatePattern(BusinessNumber::sqlDatePattern(lshDateFormat))
{
    reasons = BusinessDeletion(QSqlDatabase::database(), lshDateFormat).reasons();
}

bool ClsDeleBusiness::deleteBusiness(const QString &newDatePart, const QString &newSerial)
{
    if (!newDatePart.isEmpty())
        datePart = newDatePart;
    if (!newSerial.isEmpty())
        serial = newSerial;
    message.clear();
    const BusinessDeletion deletion(QSqlDatabase::database(), lshDateFormat);

    // A failed look-up is told by its native number, as every other database error is.
    QSqlError error;
    const BusinessNumber::Stored b = deletion.look(datePart, serial, &error);
    if (error.type() != QSqlError::NoError) {
        message = sqlErrorText(error);
        return false;
    }
    if (!b.found) {
        message = QStringLiteral("找不到№%1%2笔业务。").arg(datePart, serial);
        return false;
    }
    type = b.type;
    // Refusals that no reason can change come before the question.
    if (!BusinessDeletion::isKnownType(type)) {
        message = QStringLiteral("不理解“%1”类型业务！").arg(type);
        return false;
    }
    if (b.deleted) {
        message = QStringLiteral("№%1%2号业务已于%3由%4删除（%5），不能再次删除。")
                      .arg(datePart, serial, b.deletedAt, b.deletedBy, b.deleteReason);
        return false;
    }
    const QString refusal = deletion.guardRefusal(b, datePart, serial, &error);
    if (error.type() != QSqlError::NoError) {
        message = sqlErrorText(error);
        return false;
    }
    if (!refusal.isEmpty()) {
        message = refusal;
        return false;
    }
    // Months that a later business continues would never be charged again: ask first.
    const QList<BusinessDeletion::LaterCharge> later = deletion.laterCharges(b, &error);
    if (error.type() != QSqlError::NoError) {
        message = sqlErrorText(error);
        return false;
    }
    const QString number = datePart + serial.rightJustified(4, QLatin1Char('0'));
    if (!later.isEmpty()
        && MsgBox::question(mainMdiArea, QStringLiteral("对话"),
                            BusinessDeletion::laterChargesQuestion(number, later, lshDateFormat),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes) {
        message = QStringLiteral("放弃删除。");
        return false;
    }
    QString reason;
    if (!reasonAsker()(mainMdiArea, BusinessDeletion::questionText(b, datePart, serial), reasons, &reason)) {
        message = QStringLiteral("放弃删除。");
        return false;
    }
    const BusinessDeletion::Outcome out = deletion.remove(datePart, serial, reason, curUser, later);
    message = out.message;
    return out.ok;
}

/*
 * Deletes one stored business after a chain of checks and two possible questions. The constructor
 * pads the serial and loads the offered reasons once. deleteBusiness() then reads the business
 * through BusinessDeletion and stops with a message on a database error, a missing business, an
 * unknown type, an earlier deletion or a guard refusal. It asks about later charges, asks for a
 * reason through the replaceable reasonAsker(), and only then removes the business. Every early
 * return sets message; cancelled is set only when the operator declines one of the two questions.
 */
#include "charging/clsdelebusiness.h"

#include "charging/businessdeletion.h"
#include "charging/businessnumber.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "connection/sqlerrortext.h"

#include <QComboBox>
#include <QCompleter>
#include <QInputDialog>
#include <QMdiArea>
#include <QSqlDatabase>

ClsDeleBusiness::ReasonAsker &ClsDeleBusiness::reasonAsker()
{
    // A function-local static, so the reference returned lets tests swap the asker for the whole
    // program.
    static ReasonAsker asker = [](QWidget *parent, const QString &label, const QStringList &items,
                                  QString *reason) {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("对话框"));
        dialog.setLabelText(label);
        dialog.setComboBoxItems(items);
        dialog.setComboBoxEditable(true);
        if (!items.isEmpty())
            dialog.setTextValue(items.first());
        // The editable box completes typed text inline, and Return with such a completion (the
        // preselected reason, all selected) would only take the completion: the first Return
        // must answer the question. A list of the matching reasons completes instead.
        if (auto *box = dialog.findChild<QComboBox *>())
            if (QCompleter *completer = box->completer())
                completer->setCompletionMode(QCompleter::PopupCompletion);
        const bool ok = dialog.exec() == QDialog::Accepted;
        *reason = dialog.textValue();
        return ok;
    };
    return asker;
}

namespace {

QString paddedSerial(const QString &serial)
{
    // Only one to three ASCII digits count as a short serial: "7" goes through serialText(7),
    // while "0012", "12a" and "" come back unchanged.
    bool digits = !serial.isEmpty() && serial.size() < 4;
    for (const QChar c : serial)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return digits ? BusinessNumber::serialText(serial.toInt()) : serial;
}

} // namespace

ClsDeleBusiness::ClsDeleBusiness(const QString &datePart, const QString &serial)
    : datePart(datePart), serial(paddedSerial(serial)), sqlDatePattern(BusinessNumber::sqlDatePattern(lshDateFormat))
{
    // Reasons are read once here and reused by every later deleteBusiness() call on this object.
    reasons = BusinessDeletion(QSqlDatabase::database(), lshDateFormat).reasons();
}

bool ClsDeleBusiness::deleteBusiness(const QString &newDatePart, const QString &newSerial)
{
    // Empty arguments keep the stored parts, so a call with no arguments retries the same number.
    if (!newDatePart.isEmpty())
        datePart = newDatePart;
    if (!newSerial.isEmpty())
        serial = paddedSerial(newSerial);
    // Reset first so a message or cancel flag from an earlier call never survives into this one.
    message.clear();
    cancelled = false;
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
    // rightJustified pads but never truncates: a serial "12" gives "0012", while a longer serial
    // stays whole.
    const QString number = datePart + serial.rightJustified(4, QLatin1Char('0'));
    // No is the default button; only an explicit Yes goes on, and the same later list is handed to
    // remove().
    if (!later.isEmpty()
        && MsgBox::question(mainMdiArea, QStringLiteral("对话"),
                            BusinessDeletion::laterChargesQuestion(number, later, lshDateFormat),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes) {
        message = QStringLiteral("放弃删除。");
        cancelled = true;
        return false;
    }
    QString reason;
    if (!reasonAsker()(mainMdiArea, BusinessDeletion::questionText(b, datePart, serial), reasons, &reason)) {
        message = QStringLiteral("放弃删除。");
        cancelled = true;
        return false;
    }
    // The outcome's message and success come straight from the removal, so message is empty only
    // when it reported none.
    const BusinessDeletion::Outcome out = deletion.remove(datePart, serial, reason, curUser, later);
    message = out.message;
    return out.ok;
}

#pragma once
// The rules of the charging centre that need no widget: what 办理 refuses, what a receivable of
// zero allows, the change, the suspension status text and the property code tree. The centre
// reads its widgets, calls these and shows the result.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace MoneyCenterRules {

// A refusal or question: empty text means go on.
struct Notice
{
    enum Kind { None, Information, Warning, Question };
    Kind kind = None;
    QString title;
    QString text;
    bool isNone() const { return kind == None; }
};

// Business types that take whatever stands in the code field, unchecked.
bool takesPlainCode(const QString &modeName);

// 办理: may a business be opened for the code? codeValid: the last look-up found exactly one
// property; pauseStatus: the status cell ("暂停，…" refuses).
enum class OpenFocus { None, SelectCode, FocusCode };
struct OpenCheck
{
    Notice notice;
    OpenFocus focus = OpenFocus::None;
};
OpenCheck checkOpen(const QString &modeName, const QString &code, bool codeValid, const QString &pauseStatus);

// 保存 with a receivable of 0 cents: frameName is the frame's objectName, itemCount the items
// it has selected, receivedCents what the cashier typed as received. None: save; Question:
// save only on Yes; otherwise refused. A prepayment with money received and nothing due is
// asked about as such (the money goes to the accounts), not as one without money. A fee frame
// with nothing selected is refused naming the money typed, if any, followed by unlistedNote
// (the frame's fees left out of its table, and why).
Notice zeroReceivable(const QString &frameName, int itemCount, qint64 receivedCents = 0,
                      const QString &unlistedNote = QString());

// 保存 with a received amount below the receivable: a question (default No) that names the
// shortfall, since the business records the whole receivable as received. Only for the types
// whose received amount pays the receivable (frame objectNames FrmFeeCharge,
// frmAgentFeeCharge, FrmDepositCharge); none when nothing was typed (receivedTyped false) or
// nothing falls short. 预存 spreads the received amount over the accounts, whose balances pay
// the fees, and 押退 pays out: neither asks.
Notice shortfall(const QString &frameName, qint64 receivableCents, qint64 receivedCents, bool receivedTyped);

// 找零: received minus receivable, in cents.
inline qint64 changeCents(qint64 receivedCents, qint64 receivableCents) { return receivedCents - receivableCents; }

// The status text of a property's latest suspension row: empty, "恢复，yyyy-MM-dd" (resumed and
// nothing charged since) or "暂停，yyyy-MM-dd" (still suspended).
// pausedOn/resumedOn: 暂停日期 and 恢复日期 of the row with the latest 暂停日期 (no row: pausedOn
// invalid); chargedAfterResume: a feelist row of the property is dated after resumedOn.
QString pauseStatus(const QDate &pausedOn, const QDate &resumedOn, bool chargedAfterResume);

// One item of the code tree.
struct TreeNode
{
    QString text;
    int level = 1;            // 1 red top-level, 2 blue, 3 default colour
    QList<TreeNode> children;
};
// The tree of the codes (in the order given, the order of the table): top-level items of the
// first section, level-2 items of the first two sections, leaves of the first three; codes
// that follow each other and differ only in letter case share their items.
QList<TreeNode> codeTree(const QStringList &codes, const QString &separator);

} // namespace MoneyCenterRules

#include "charging/moneycenterrules.h"

#include "foundation/money.h"

namespace MoneyCenterRules {

bool takesPlainCode(const QString &modeName)
{
    return modeName == QStringLiteral("押收") || modeName == QStringLiteral("押退");
}

OpenCheck checkOpen(const QString &modeName, const QString &code, bool codeValid, const QString &pauseStatus)
{
    OpenCheck c;
    if (takesPlainCode(modeName))
        return c;
    if (!codeValid) {
        c.notice = {Notice::Warning, QStringLiteral("提示"),
                    QStringLiteral("输入房产编号无效或不存在，请正确输入然后办理！")};
        c.focus = OpenFocus::SelectCode;
    } else if (!code.isEmpty() && pauseStatus.startsWith(QStringLiteral("暂停"))) {
        c.notice = {Notice::Warning, QStringLiteral("错误"), QStringLiteral("尚在暂停中，请先恢复之后才能取取费用！")};
    } else if (code.isEmpty()) {
        c.notice = {Notice::Warning, QStringLiteral("提示"), QStringLiteral("请输入或者选择一个房产编号，然后办理！")};
        c.focus = OpenFocus::FocusCode;
    }
    return c;
}

Notice zeroReceivable(const QString &frameName, int itemCount, qint64 receivedCents, const QString &unlistedNote)
{
    if (frameName == QLatin1String("FrmPreCharge") && receivedCents > 0)
        return {Notice::Question, QStringLiteral("对话"),
                QStringLiteral("没有应收的费用，收取的%1元全部存入预存，是否继续保存？").arg(centsToYuanText(receivedCents))};
    if (frameName == QLatin1String("FrmPreCharge") && receivedCents < 0)
        return {Notice::Question, QStringLiteral("对话"),
                QStringLiteral("没有应收的费用，退还预存%1元，是否继续保存？").arg(centsToYuanText(-receivedCents))};
    if (frameName == QLatin1String("FrmFeeCharge") && itemCount < 1) {
        // Money typed is not "没有收款"; fees the frame left out are named with why.
        QString text = receivedCents > 0
                           ? QStringLiteral("收取金额%1元，但没有选择收费项目，不能保存！").arg(centsToYuanText(receivedCents))
                           : QStringLiteral("没有收款，也没有选择收费项目，不能保存！");
        if (!unlistedNote.isEmpty())
            text += QLatin1Char('\n') + unlistedNote;
        return {Notice::Information, QStringLiteral("提醒"), text};
    }
    if (frameName == QLatin1String("FrmFeeCharge") || frameName == QLatin1String("FrmPreCharge"))
        return {Notice::Question, QStringLiteral("对话"), QStringLiteral("没有收款，是否继续保存？")};
    return {Notice::Information, QStringLiteral("提醒"), QStringLiteral("没有收款，不能保存！")};
}

Notice shortfall(const QString &frameName, qint64 receivableCents, qint64 receivedCents, bool receivedTyped)
{
    static const QStringList paying{QStringLiteral("FrmFeeCharge"), QStringLiteral("frmAgentFeeCharge"),
                                    QStringLiteral("FrmDepositCharge")};
    if (!receivedTyped || receivedCents >= receivableCents || !paying.contains(frameName))
        return {};
    return {Notice::Question, QStringLiteral("对话"),
            QStringLiteral("收取金额%1元少于应收小计%2元，少收%3元。\n保存后本笔业务按%2元记为已收款，是否继续保存？")
                .arg(centsToYuanText(receivedCents), centsToYuanText(receivableCents),
                     centsToYuanText(receivableCents - receivedCents))};
}

QString pauseStatus(const QDate &pausedOn, const QDate &resumedOn, bool chargedAfterResume)
{
    if (!pausedOn.isValid())
        return QString();
    if (resumedOn.isValid())
        return chargedAfterResume ? QString()
                                  : QStringLiteral("恢复，") + resumedOn.toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("暂停，") + pausedOn.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<TreeNode> codeTree(const QStringList &codes, const QString &separator)
{
    QList<TreeNode> top;
    TreeNode *level2 = nullptr;
    for (const QString &code : codes) {
        const QStringList sections = code.split(separator);
        const QString s1 = sections.value(0);
        if (s1.isEmpty())
            continue;
        const QString s2 = sections.mid(0, 2).join(separator);
        const QString s3 = sections.mid(0, 3).join(separator);
        if (top.isEmpty() || s1.toUpper() != top.last().text.toUpper()) {
            top.append(TreeNode{s1, 1, {}});
            level2 = nullptr;
        }
        if (s2 == s1)
            continue;
        TreeNode &t = top.last();
        if (!level2 || s2.toUpper() != level2->text.toUpper()) {
            t.children.append(TreeNode{s2, 2, {}});
            level2 = &t.children.last();
        }
        if (s3 == s2)
            continue;
        level2->children.append(TreeNode{s3, 3, {}});
    }
    return top;
}

} // namespace MoneyCenterRules

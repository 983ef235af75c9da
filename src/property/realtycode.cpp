#include "property/realtycode.h"

#include "foundation/money.h"

namespace RealtyCode {

QString codePrompt()
{
    return QStringLiteral("请输入房产编号");
}

bool holdsPrompt(const QString &text)
{
    const QString prompt = codePrompt();
    int next = 0;
    for (const QChar c : text)
        if (next < prompt.size() && c == prompt.at(next))
            ++next;
    return next == prompt.size();
}

QString effectiveSeparator(const QString &separator)
{
    return separator.isEmpty() ? QStringLiteral("-") : separator;
}

QStringList splitCode(const QString &code, const QString &separator)
{
    return code.split(effectiveSeparator(separator), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QStringList ruleLabels(const QString &rule)
{
    QStringList labels = rule.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    while (labels.size() > maxSections)
        labels.removeLast();
    return labels;
}

bool satisfiesRule(const QString &code, const QString &rule, const QString &separator)
{
    const int n = sectionCount(rule);
    const QStringList sections = splitCode(code, separator);
    if (sections.size() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (sections.at(i).isEmpty())
            return false;
    }
    return true;
}

QStringList shownSections(const QString &code, const QString &rule, const QString &separator)
{
    const QStringList sections = splitCode(code, separator);
    return sections.mid(0, qMin(sections.size(), sectionCount(rule)));
}

int floorFromCode(const QString &code, const QString &rule, const QString &separator, int pos, int left)
{
    if (pos < 1 || pos > maxSections)
        return 1;
    const QStringList shown = shownSections(code, rule, separator);
    QString text = pos <= shown.size() ? shown.at(pos - 1) : QString();
    if (left >= 0 && left < text.size())
        text = text.left(left);
    bool ok = false;
    const int floor = text.toInt(&ok, 10);
    return ok ? floor : 0;
}

bool hasControlCharacters(const QString &code)
{
    for (const QChar c : code) {
        const QChar::Category k = c.category();
        if (k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

QString controlCharactersText()
{
    return QStringLiteral("房产编号中有换行、制表符等控制字符");
}

QString typedCode(const QString &text)
{
    return halfWidthText(text).toUpper();
}

QString normalizeTypedCode(const QString &typed)
{
    return readTypedCode(typed).code;
}

TypedCode readTypedCode(const QString &typed)
{
    QString text = typed;
    text.remove(codePrompt());
    TypedCode t;
    t.code = typedCode(text.trimmed());
    t.fault = codeFault(t.code);
    if (t.fault == CodeFault::Empty && !typed.trimmed().isEmpty())
        t.fault = CodeFault::PromptOnly;
    return t;
}

CodeFault codeFault(const QString &code)
{
    if (code.isEmpty())
        return CodeFault::Empty;
    if (holdsPrompt(code))
        return CodeFault::HoldsPrompt;
    if (hasControlCharacters(code))
        return CodeFault::ControlCharacters;
    return CodeFault::None;
}

QString codeFaultMessage(const TypedCode &typed, const QString &fix)
{
    switch (typed.fault) {
    case CodeFault::None:
        return QString();
    case CodeFault::Empty:
        return QStringLiteral("房产编号为空，请输入房产编号！");
    case CodeFault::PromptOnly:
        return QStringLiteral("房产编号为空：“%1”是提示文字，不是房产编号。请输入房产编号！").arg(codePrompt());
    case CodeFault::HoldsPrompt:
        return QStringLiteral("房产编号“%1”中夹着提示文字“%2”").arg(typed.code, codePrompt()) + fix;
    case CodeFault::ControlCharacters:
        return controlCharactersText() + fix;
    }
    return QString();
}

QString addressText(const QString &code, const QString &rule, const QString &separator)
{
    const QStringList sections = splitCode(code, separator);
    const QStringList labels = rule.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    QString address;
    for (int i = 0; i < sections.size() && i < labels.size(); ++i)
        address += sections.at(i) + labels.at(i);
    return address;
}

} // namespace RealtyCode

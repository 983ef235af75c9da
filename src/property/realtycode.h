#pragma once
// How a property code (房产编号) ties to its property type: the code is made of sections joined
// by the site's code separator, the type's coding rule (realtype.编码规则) names the sections,
// joined by "-" whatever the site's separator is, and two numbers of the type say which section
// carries the floor and how many of its leading characters form it.
//
// Shared by registration, customer change, the import and the charging frames. UI-free.
#include <QString>
#include <QStringList>

namespace RealtyCode {

// At most this many sections are shown and checked; labels beyond are ignored.
constexpr int maxSections = 4;

// The prompt that the code fields show until the user types.
QString codePrompt();   // "请输入房产编号"
// True when the prompt's characters stand in the text in their order: the prompt with a code
// typed into it ("请输入房产1-1-301编号"), which is never a property's code.
bool holdsPrompt(const QString &text);

// The separator a site's setting stands for: an empty setting counts as "-" (an empty
// separator would otherwise cut between every character); a longer one is used whole.
QString effectiveSeparator(const QString &separator);

// The sections of a code, split at every occurrence of the (effective) separator, case-
// sensitively, empty sections kept: "3--101" has three sections, the second one empty.
QStringList splitCode(const QString &code, const QString &separator);

// The section labels of a coding rule: split at every "-", empty parts kept, at most
// maxSections of them. An empty rule has one section with an empty label.
QStringList ruleLabels(const QString &rule);

// Number of sections of a rule that are shown and checked (1..maxSections).
inline int sectionCount(const QString &rule) { return ruleLabels(rule).size(); }

// True when the code has at least as many sections as the rule (at most maxSections) and none
// of those first sections is empty. More sections are accepted; a one-section rule accepts any
// non-empty code.
bool satisfiesRule(const QString &code, const QString &rule, const QString &separator);

// The texts the section display shows for a code under a rule: the first
// min(sectionCount(rule), sections of the code) sections; the rest of the shown fields stay empty.
QStringList shownSections(const QString &code, const QString &rule, const QString &separator);

// The floor a code gives under its type. pos: the section that carries the floor (from 1);
// left: how many leading characters of it form the floor (all of it when negative or not
// smaller than its length, none when 0).
//   pos < 1 or pos > maxSections: 1 (the code carries no floor);
//   otherwise the leading characters of the shown section pos read as a decimal whole number;
//   a missing section or text that is not a whole number gives 0.
// A result below 1 is not a valid floor (see floorIsValid).
int floorFromCode(const QString &code, const QString &rule, const QString &separator, int pos, int left);

// The schema requires a floor above 0.
inline bool floorIsValid(int floor) { return floor > 0; }

// True when the code holds a character that prints as nothing or breaks a line (line feed,
// tab, NUL and the other control characters, the line and paragraph separators): such a code
// is refused wherever one is entered.
bool hasControlCharacters(const QString &code);
// The refusal's wording, for the messages and tooltips.
QString controlCharactersText();   // "房产编号中有换行、制表符等控制字符"

// A code as typed or read from a cell: the full-width forms of ASCII characters as ASCII
// ("Ａ－１０１" -> "A-101", money.h's halfWidthText, as typed numbers are read), upper-cased.
// Codes are stored so and typed codes are looked up so, whichever width they were typed in.
QString typedCode(const QString &text);

// A code as typed in a code field: readTypedCode(typed).code.
QString normalizeTypedCode(const QString &typed);

// What a code field holds, read by the one rule of the screens where a code is typed
// (registration, customer change, meter management): the prompt removed wherever it stands
// whole ("请输入房产编号3-2-1603", "3-2-1603请输入房产编号"), the blanks around removed, then
// typedCode. What is left is no code when it is empty (nothing but blanks, or the prompt alone),
// when the prompt's characters still stand in it (a code typed into the middle of the prompt:
// holdsPrompt) or when it holds a control character.
enum class CodeFault { None, Empty, PromptOnly, HoldsPrompt, ControlCharacters };
struct TypedCode
{
    QString code;                      // what is left, as it is looked up and stored
    CodeFault fault = CodeFault::Empty;
};
TypedCode readTypedCode(const QString &typed);
// The fault of a code already read (empty: Empty).
CodeFault codeFault(const QString &code);
// What is wrong with a code field, for a box or the status line; empty for a code. An empty
// code reads "房产编号为空，请输入房产编号！" (with a word on the prompt when only it was typed);
// a code with the prompt or a control character in it is named, followed by `fix`
// ("，请改正后再试保存！", "，请改正！").
QString codeFaultMessage(const TypedCode &typed, const QString &fix);

// The address of a property: code section i followed by rule label i, for as long as both
// have one ("5-2-301" under "栋-单元-室" gives "5栋2单元301室"). The code is split at the site's
// separator, the rule at "-" (rules are always written with "-").
QString addressText(const QString &code, const QString &rule, const QString &separator);

} // namespace RealtyCode

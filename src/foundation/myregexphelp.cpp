/*
 * Shows a help window that describes the search pattern syntax in three labels: the pattern
 * elements, the repetition and anchor operators, and one example.
 */
#include "foundation/myregexphelp.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {
// Every line ends with a tab and a line feed; the patterns are padded to eight characters.
QString lines(const QStringList &list)
{
    QString text;
    for (const QString &line : list)
        text += line + QStringLiteral("\t\n");
    return text;
}
} // namespace

MyRegExpHelp::MyRegExpHelp(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("搜索模式说明"));
    auto *definition = new QLabel(lines({
        QStringLiteral("模式定义："),
        QStringLiteral("abc     字符串abc"),
        QStringLiteral("(abc)   字符串abc构成一个组"),
        QStringLiteral("[abc]   字符a、b、c中的任一个"),
        QStringLiteral("[a-z]   字符a到z中的任一个"),
        QStringLiteral("[^abc]  不是这些字符（可以是其它字符）"),
        QStringLiteral(".       任意字符"),
    }), this);
    // Word wrap lets the long descriptions break when the window is narrower than the text.
    definition->setWordWrap(true);
    auto *repetition = new QLabel(lines({
        QStringLiteral("模式重复匹配次数："),
        QStringLiteral("x       表达式x必须出现一次"),
        QStringLiteral("x|y     表达式x或者y必须出现一次"),
        QStringLiteral("x?      表达式x可能出现一次（或者一次也没有）"),
        QStringLiteral("x*      表达式x可能出现任意多次（或者一次也没有）"),
        QStringLiteral("x+      表达式x可能出现任意多次，至少要有一次"),
        QStringLiteral("x{n}    表达式x必须出现n次"),
        QStringLiteral("x{,n}   表达式x最多出现n次"),
        QStringLiteral("x{n,}   表达式x最少出现n次"),
        QStringLiteral("x{n,m}  表达式x最少出现n次，最多出现m次"),
        QStringLiteral("^       匹配字符串的开头"),
        QStringLiteral("$       匹配字符串的结尾"),
        QStringLiteral("\\x      特殊字符x（如：用\\$来表示$）"),
    }), this);
    repetition->setWordWrap(true);
    auto *example = new QLabel(lines({
        QStringLiteral("示例："),
        QStringLiteral("1-2-.*  表示“1栋2单元的所有房号"),
    }), this);

    // The labels are stacked in the order definition, repetition, example; all three are children
    // of this widget, so they are deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(definition);
    layout->addWidget(repetition);
    layout->addWidget(example);
}

MyRegExpHelp::~MyRegExpHelp() = default;

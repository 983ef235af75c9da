#pragma once
// The help window on the regular-expression patterns that the property-code fields accept.
#include <QWidget>

class MyRegExpHelp : public QWidget
{
    Q_OBJECT
public:
    explicit MyRegExpHelp(QWidget *parent = nullptr);
    ~MyRegExpHelp() override;
};

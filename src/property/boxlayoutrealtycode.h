#pragma once
// The row of up to four labelled section fields under a property code entry: setRule() shows
// one label per section of a type's coding rule, setCode() the code's sections in the fields.
// The rules themselves live in realtycode.h.
#include <QBoxLayout>
#include <QList>

class QLabel;
class QLineEdit;
class QWidget;

class BoxlayoutRealtyCode : public QBoxLayout
{
    Q_OBJECT
public:
    BoxlayoutRealtyCode(QBoxLayout::Direction direction, QWidget *parent = nullptr);

    void setRule(const QString &rule);
    void setCode(const QString &code);

    QList<QLabel *> labels;
    QList<QLineEdit *> edits;
    bool editable = false;   // whether setRule enables the section widgets it shows
};

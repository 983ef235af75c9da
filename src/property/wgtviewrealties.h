#pragma once
// The read-only property browser: the site's properties with their customers (properties
// without a customer row included), restricted to the ticked property types and, with a
// pattern, to rows whose search column starts with it (a regular expression). The columns
// shown are chosen by ticking; a column ticked again moves to the end. Writes nothing.
#include <QList>
#include <QStringList>
#include <QWidget>

class MySqlQueryModel;
class MyTableTools;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

class WgtViewRealties : public QWidget
{
    Q_OBJECT
public:
    explicit WgtViewRealties(QWidget *parent);
    ~WgtViewRealties() override;

    QTableView *tableView = nullptr;
    MyTableTools *tableTools = nullptr;
    QList<QCheckBox *> typeBoxes;
    QList<QCheckBox *> realtyFieldBoxes;
    QList<QCheckBox *> customerFieldBoxes;
    QComboBox *cbxField = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pbView = nullptr;
    QPushButton *pbHelp = nullptr;
    QPushButton *pbExit = nullptr;
    QStringList selectedFields;   // the columns shown, in display order
    QStringList typeFilter;       // the types listed; empty: all
    QStringList realtyColumns;    // the server's column lists
    QStringList customerColumns;
    MySqlQueryModel *resultModel = nullptr;

private slots:
    void pbExitClicked();
    void pbViewClicked();
    void pbHlepClicked();
    void fieldsSelected(int state);
    void typesSelected(int);

private:
    void showResult(MySqlQueryModel *result);
};

#pragma once
// Frame that edits one table of the current site database in place: a table view over an
// EditTableModel with manual submission, a one-column filter, a zero-display box and the six
// buttons 追加, 插入, 删除, 保存, 放弃, 退出. The table's own schema drives the editing: enum
// and set columns get combo-box editors, date columns date editors, foreign-key columns a
// combo box of the referenced values, and declared constant defaults preset every new row.
//
// Owners set the public members (filter column and operator, notes, new-row values) and then
// call setTable(); subclasses refine it through the virtual checks and slots.
//
// The rows shown are held by the model (read to the end), so a lost session replaced by another
// window's action or the keep-alive changes nothing here: the rows, the pending edits and the
// chosen row stay as they are until the user reads the table again (the filter, 放弃, a save).
// Each read keeps the chosen row by its key.
//
// Saving writes every pending change in one transaction, each row by the key it was read with,
// after checking that every row it changes or deletes is still as it was read: on failure or
// refusal nothing is written, the edits stay in the grid and the failing row is made current.
// Pending edits are never dropped silently: switching the table, typing a filter or closing
// first asks to save or discard them. 放弃 discards them and reads the rows again.
#include "foundation/tableschema.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

class EditTableModel;
class MySqlTableModel;
class QBoxLayout;
class QCheckBox;
class QCloseEvent;
class QItemDelegate;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

class MyEditDataTable : public QFrame
{
    Q_OBJECT
public:
    // buttonsRight: filter and buttons in a column at the right of the table, else in a row
    // below it; stretchButtons: the six buttons share the bar's width.
    MyEditDataTable(QWidget *parent, bool buttonsRight, bool stretchButtons);
    ~MyEditDataTable() override;

    QString deleteNote;         // shown as a warning "注意" on every press of 删除 that has rows to delete
    QString baseFilter;         // WHERE condition while the filter box is empty
    QString filterOperator;     // comparison between the filter column and the typed text
    QMap<int, QVariant> newRowDefaults;   // column -> value written into every new row
    QMap<QString, QString> foreignKeys;   // local column -> "table` (`column" of the reference
    bool loadForeignKeys = true;
    bool autoDelegates = true;
    MySqlTableModel *model = nullptr;     // created by the first setTable()
    QList<ColumnSchema> tableColumns;     // the current table's columns, read by setTable()

    QTableView *tableView = nullptr;
    bool buttonsRight;
    int buttonStretch;
    QBoxLayout *mainLayout = nullptr;
    QVBoxLayout *tableLayout = nullptr;
    QBoxLayout *barLayout = nullptr;
    QLabel *labHint = nullptr;
    QLabel *labFilterFiledname = nullptr;   // its text is the filter column's name
    QLineEdit *lineEditFilter = nullptr;
    QCheckBox *chbZero = nullptr;
    QPushButton *pbAppe = nullptr;
    QPushButton *pbInse = nullptr;
    QPushButton *pbDele = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbCancel = nullptr;
    QPushButton *pbExit = nullptr;

    // Binds the model to `table` (sorted by sortColumn in `order` when sortColumn >= 0),
    // selects it, reads its foreign keys and installs the per-column editors. Pending edits
    // of the previous table are saved or discarded first, as the user chooses; when the user
    // keeps them, nothing changes.
    virtual void setTable(QString table, int sortColumn, int order);

    void insertNewRow(int row);
    void applyNewRowDefaults(int row);
    void setColumnDelegates(QString table);

    // True when the model holds changes not yet saved.
    bool hasPendingEdits() const;
    // Asks to save or discard pending edits. True when there are none left (nothing was
    // pending, they were saved, or discarded); false when the user keeps them or the save
    // failed.
    bool confirmPendingEdits();

public slots:
    virtual void slotFilterChanged();

protected slots:
    virtual void pbExitClicked();
    virtual void pbAppeClicked();
    virtual void pbInseClicked();
    virtual void pbDeleClicked();
    virtual void pbCancelClicked();
    virtual void pbSaveClicked();
    virtual void slotDataChanged(QModelIndex topLeft, QModelIndex bottomRight);

protected:
    // Selects the rows of `filter` and shows them; a failing select shows "错误" with the
    // error text, or with the filter label's text and "输入错误，请修改后再试！" for a bad
    // regular expression. The model must exist.
    bool selectWithFilter(const QString &filter);

    // What the window says when it cannot read its rows for want of a session.
    static QString notReadMessage();

    virtual bool checkRemoveRow();
    virtual bool checkSave();
    virtual bool checkInsert();

    void closeEvent(QCloseEvent *event) override;

signals:
    void mySignalSaveEnabeldChange(bool enabled);
    void mySignalNewRow(int row);
    void mySiganlSavedOK(bool ok);

private slots:
    void chbZeroChanged();
    void setSaveEnabled();
    void filterTextChanged();

private:
    EditTableModel *editModel() const;
    void commitOpenEditor();
    void revertQuietly();
    // Lets every pending change go (放弃 without reading the rows again).
    void discardPending();
    void showRow(int row);

    // The view's chosen row, by key, across a read of the rows.
    struct Chosen {
        QList<QSqlRecord> keys;   // as shown, then as read
        int column = 0;
        bool selected = false;
    };
    Chosen chosenRow() const;
    void choose(const Chosen &chosen);

    QString appliedFilterText;                 // the filter text the rows were selected with
    QList<QPointer<QItemDelegate>> columnDelegates;
};

// A table editor that switches between several tables, one radio button per table; a table
// whose caption contains "只读" is shown read-only.
class QRadioButton;

class MyEditMoreDataTable : public MyEditDataTable
{
    Q_OBJECT
public:
    MyEditMoreDataTable(QWidget *parent, bool buttonsRight);
    ~MyEditMoreDataTable() override;

    QMap<QString, QString> tables;   // radio caption -> table name

    void createTableRadios();
    void setReadOnly(bool readOnly);

private slots:
    void radioClicked();

private:
    QPointer<QRadioButton> currentRadio;
};

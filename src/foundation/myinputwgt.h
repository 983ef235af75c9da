#pragma once
// Base of every record-input screen: one record at a time is browsed, added, changed or
// deleted through a fixed row of six buttons. The form owns the input frame that a subclass
// fills, a hint label, the buttons and the mode; the subclass decides through the virtual
// checks below whether a step may happen and how the record is written.
#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QVBoxLayout;
class QFrame;
class QLabel;
class QPushButton;

class MyInputWgt : public QWidget
{
    Q_OBJECT
public:
    // Modes of the form.
    enum { ModeBrowse = 0, ModeAdd = 1, ModeEdit = 2, ModeDelete = 3 };

    MyInputWgt(QWidget *parent, bool buttonsBelow);
    ~MyInputWgt() override;

    // The only way to change the mode (see the mode table in myinputwgt.cpp).
    void setMode(int newMode);

protected:
    // May a new record be started now.
    virtual bool checkAdd() { return true; }
    // May the current record be changed.
    virtual bool checkEdit() { return true; }
    // May the current record be deleted.
    virtual bool checkDele() { return true; }
    // Writes the add, the change or the deletion (by mode); true when done. A subclass reports
    // its own failures and returns false to stay in the current mode with the typed values.
    virtual bool saveData() { return true; }
    // Undoes what was typed.
    virtual void cancelInput() {}
    // Adjusts buttons after a mode change.
    virtual void updateButtons() {}
    // Runs at the start of every setMode() call made while the mode is not edit.
    virtual void beforeModeChange() {}
    // Decides whether a current record exists: sets hasCurrent (and noCurrentMessage).
    virtual void checkCurrent() {}

    int mode = ModeBrowse;
    bool hasCurrent = false;
    QString noCurrentMessage;       // warning when Edit/Delete finds no record; empty = silent
    bool buttonsBelow;

    QBoxLayout *mainLayout = nullptr;   // vertical when buttonsBelow, else horizontal
    QVBoxLayout *sideLayout = nullptr;  // column right of the input frame; null when buttonsBelow
    QFrame *inputFrame = nullptr;       // the subclass lays its input widgets out in it
    QLabel *labHint = nullptr;
    QFrame *buttonFrame = nullptr;
    QBoxLayout *buttonLayout = nullptr; // horizontal when buttonsBelow, else vertical
    QPushButton *pbAdd = nullptr;
    QPushButton *pbEdit = nullptr;
    QPushButton *pbDele = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbCanc = nullptr;
    QPushButton *pbExit = nullptr;

    // Widgets enabled by mode; the lists do not own them. A widget may stand in several lists:
    // it ends in the state of the last list of the order key, input, browse, add-only.
    QList<QWidget *> browseWidgets;   // browse only
    QList<QWidget *> inputWidgets;    // add and edit
    QList<QWidget *> keyWidgets;      // browse and add
    QList<QWidget *> addOnlyWidgets;  // add only

private slots:
    void pbAddClicked();
    void pbEditClicked();
    void pbDeleClicked();
    void pbSaveClicked();
    void pbCancClicked();
    void pbExitClicked();

private:
    void focusFirstWidget(int forMode, bool preferEditable);
    bool currentRecordOrWarn(int forMode);
};

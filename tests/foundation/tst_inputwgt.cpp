// The record-input form: what each mode enables, the save caption, when the subclass's checks
// are asked, where the focus goes, and that a failing save keeps the mode and what was typed.
#include "testenv.h"
#include "foundation/myinputwgt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class InputForm : public MyInputWgt
{
public:
    explicit InputForm(QWidget *parent = nullptr, bool below = true) : MyInputWgt(parent, below)
    {
        // All test widgets are children of inputFrame and are added in the order the focus checks
        // rely on: selector, code, name, type, both.
        auto *lay = new QVBoxLayout(inputFrame);
        selector = new QComboBox(inputFrame);
        code = new QLineEdit(QStringLiteral("1-2-101"), inputFrame);
        name = new QLineEdit(QStringLiteral("张三"), inputFrame);
        type = new QComboBox(inputFrame);
        both = new QCheckBox(inputFrame);
        // The casts give the initializer list one element type, QWidget*, so the five different
        // widget types can be walked in one loop.
        for (QWidget *w : {static_cast<QWidget *>(selector), static_cast<QWidget *>(code),
                           static_cast<QWidget *>(name), static_cast<QWidget *>(type),
                           static_cast<QWidget *>(both)})
            lay->addWidget(w);
        browseWidgets << selector;
        // both sits in keyWidgets and addOnlyWidgets at once. The modeTable keyAndAddOnly column
        // expects it enabled only in add mode, the one mode where both lists are on: key widgets
        // are enabled in browse and add, add-only widgets in add alone.
        keyWidgets << code << both;
        inputWidgets << name;
        addOnlyWidgets << type << both;
        // setMode must come after the lists are filled, because it enables and disables widgets by
        // list membership. A widget added to a list later keeps its old state until the next mode
        // change.
        setMode(0);
        // The setMode call above already logs its hooks, so the log is cleared to let each test
        // start from an empty record.
        log.clear();
    }

    // The form's protected parts, for the test.
    using MyInputWgt::addOnlyWidgets;
    using MyInputWgt::hasCurrent;
    using MyInputWgt::keyWidgets;
    using MyInputWgt::mode;
    using MyInputWgt::noCurrentMessage;
    using MyInputWgt::pbAdd;
    using MyInputWgt::pbCanc;
    using MyInputWgt::pbDele;
    using MyInputWgt::pbEdit;
    using MyInputWgt::pbExit;
    using MyInputWgt::pbSave;
    using MyInputWgt::sideLayout;
    using MyInputWgt::buttonFrame;
    using MyInputWgt::inputFrame;
    using MyInputWgt::labHint;

    QComboBox *selector;
    QLineEdit *code;
    QLineEdit *name;
    QComboBox *type;
    QCheckBox *both;

    // These are the return values of the overridden hooks. Each check, saveData and checkCurrent
    // reports one of them, so a test flips one to false to get a refusal, a failing save or no
    // current record.
    bool allowAdd = true, allowEdit = true, allowDele = true, saveOk = true, current = true;
    Qt::CursorShape cursorDuringSave = Qt::ArrowCursor;
    // Filled by saveData, the only point inside the save where the cursor can be observed. The
    // save test expects a wait cursor here and the attribute gone again afterwards.
    bool cursorSetDuringSave = false;
    QStringList log;

protected:
    bool checkAdd() override { log << "checkAdd"; return allowAdd; }
    bool checkEdit() override { log << "checkEdit"; return allowEdit; }
    bool checkDele() override { log << "checkDele"; return allowDele; }
    bool saveData() override
    {
        // mode is still the mode being saved here, so a save from edit logs save2.
        log << QStringLiteral("save%1").arg(mode);
        cursorSetDuringSave = testAttribute(Qt::WA_SetCursor);
        cursorDuringSave = cursor().shape();
        return saveOk;
    }
    void cancelInput() override { log << "cancel"; }
    void updateButtons() override { log << QStringLiteral("update%1").arg(mode); }
    // beforeModeChange logs the mode being left and updateButtons the mode entered, which lets
    // beforeModeChangeSkippedFromEdit read the order of calls from the log.
    void beforeModeChange() override { log << QStringLiteral("before%1").arg(mode); }
    // hasCurrent is the form's own flag. Setting it here from current is how noCurrentRecord makes
    // edit and delete find no record.
    void checkCurrent() override { log << "checkCurrent"; hasCurrent = current; }
};

// A shown, active top-level holding the form, so that focus can be checked.
struct Shown
{
    QWidget top;
    InputForm *form;
    explicit Shown(bool below = true)
    {
        auto *lay = new QVBoxLayout(&top);
        form = new InputForm(&top, below);
        lay->addWidget(form);
        top.show();
        // setActiveWindow may not take effect at once, so tests that check focus call active()
        // first, which waits until the window really is active.
        QApplication::setActiveWindow(&top);
    }
    bool active() { return QTest::qWaitForWindowActive(&top); }
};

} // namespace

class TestInputWgt : public QObject
{
    Q_OBJECT
private slots:
    // Rows are modes 0 to 3 (browse, add, edit, delete). Each bool column says whether that group
    // of widgets is enabled in the mode, and the last column gives the save button's caption
    // there.
    void modeTable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("changeButtons");   // add, edit, delete
        QTest::addColumn<bool>("saveButtons");     // save, cancel
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("browse");
        QTest::addColumn<bool>("addOnly");
        QTest::addColumn<bool>("keyAndAddOnly");
        QTest::addColumn<QString>("saveCaption");
        QTest::newRow("browse") << 0 << true << false << true << false << true << false << false
                                << "保  存(&S )";
        QTest::newRow("add") << 1 << false << true << true << true << false << true << true
                             << "增加保存(&S )";
        QTest::newRow("edit") << 2 << false << true << false << true << false << false << false
                              << "修改保存(&S )";
        QTest::newRow("delete") << 3 << false << true << false << false << false << false << false
                                << "删除确认(&S )";
    }
    void modeTable()
    {
        QFETCH(int, mode);
        QFETCH(bool, changeButtons);
        QFETCH(bool, saveButtons);
        QFETCH(bool, key);
        QFETCH(bool, input);
        QFETCH(bool, browse);
        QFETCH(bool, addOnly);
        QFETCH(bool, keyAndAddOnly);
        QFETCH(QString, saveCaption);

        InputForm f;
        // Reach the mode from each other mode: the result must not depend on the way.
        for (int from = 0; from < 4; ++from) {
            // With from equal to mode the same mode is entered twice, which checks that
            // re-entering a mode leaves every state as the table says.
            f.setMode(from);
            f.setMode(mode);
            QCOMPARE(f.mode, mode);
            QCOMPARE(f.pbAdd->isEnabled(), changeButtons);
            QCOMPARE(f.pbEdit->isEnabled(), changeButtons);
            QCOMPARE(f.pbDele->isEnabled(), changeButtons);
            QCOMPARE(f.pbSave->isEnabled(), saveButtons);
            QCOMPARE(f.pbCanc->isEnabled(), saveButtons);
            // Exit stays enabled in every mode, so the form can always be left.
            QVERIFY(f.pbExit->isEnabled());
            QCOMPARE(f.code->isEnabled(), key);
            QCOMPARE(f.name->isEnabled(), input);
            QCOMPARE(f.selector->isEnabled(), browse);
            QCOMPARE(f.type->isEnabled(), addOnly);
            QCOMPARE(f.both->isEnabled(), keyAndAddOnly);
            QCOMPARE(f.pbSave->text(), saveCaption);
        }
    }

    void buttonsAndCaptions()
    {
        InputForm f;
        QCOMPARE(f.pbAdd->text(), QStringLiteral("增  加(&A)"));
        QCOMPARE(f.pbEdit->text(), QStringLiteral("修  改(&M)"));
        QCOMPARE(f.pbDele->text(), QStringLiteral("删  除(&D)"));
        QCOMPARE(f.pbSave->text(), QStringLiteral("保  存(&S )"));
        QCOMPARE(f.pbCanc->text(), QStringLiteral("放  弃(&C)"));
        QCOMPARE(f.pbExit->text(), QStringLiteral("退  出(&E)"));
        QCOMPARE(f.labHint->text(), QStringLiteral(" 说明："));
        QVERIFY(f.labHint->wordWrap());
        QCOMPARE(f.inputFrame->frameStyle(), 50);
        QCOMPARE(f.buttonFrame->frameStyle(), 49);
        // The cancel button carries the object name pbCanc, so it can be found by name as well as
        // through the member.
        QCOMPARE(f.findChild<QPushButton *>("pbCanc"), f.pbCanc);

        // A relabelled add button gives its own word to the save caption.
        f.pbAdd->setText(QStringLiteral("录  入(&A)"));
        // The add-mode caption is built from the add button's current text. "录  入(&A)" gives
        // "录入保存(&S )": the word loses its spaces and accelerator and takes the fixed save suffix,
        // just as the default "增  加(&A)" gives "增加保存(&S )".
        f.setMode(1);
        QCOMPARE(f.pbSave->text(), QStringLiteral("录入保存(&S )"));
    }

    void layouts()
    {
        Shown below(true);
        InputForm *f = below.form;
        QVERIFY(!f->sideLayout);
        // Geometry is only settled once the window is exposed, so positions are compared after
        // this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&below.top));
        // One row under the hint label.
        QCOMPARE(f->pbAdd->y(), f->pbExit->y());
        QVERIFY(f->pbAdd->x() < f->pbEdit->x());
        QVERIFY(f->buttonFrame->y() > f->labHint->y());
        QVERIFY(f->labHint->y() > f->inputFrame->y());

        Shown side(false);
        InputForm *g = side.form;
        QVERIFY(g->sideLayout);
        // The resize gives the side column room, so the buttons can stretch past their size hint,
        // which the last check expects.
        side.top.resize(600, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&side.top));
        // A column right of the input frame, below the hint label, sharing its height.
        QCOMPARE(g->pbAdd->x(), g->pbExit->x());
        QVERIFY(g->pbAdd->y() < g->pbEdit->y());
        QVERIFY(g->buttonFrame->x() > g->inputFrame->x());
        QVERIFY(g->buttonFrame->y() > g->labHint->y());
        QVERIFY(g->pbAdd->height() > g->pbAdd->sizeHint().height());
    }

    void beforeModeChangeSkippedFromEdit()
    {
        InputForm f;
        // Expected log, step by step: 0 to 2 logs before0 and update2. 2 to 0 logs only update0,
        // because leaving edit skips beforeModeChange. 0 to 3 logs before0 and update3. 3 to 1
        // logs before3 and update1.
        f.setMode(2);
        f.setMode(0);
        f.setMode(3);
        f.setMode(1);
        QCOMPARE(f.log, QStringList({"before0", "update2", "update0", "before0", "update3", "before3", "update1"}));
    }

    void addFocus()
    {
        Shown s;
        QVERIFY(s.active());
        InputForm *f = s.form;
        f->pbAdd->click();
        QCOMPARE(f->mode, 1);
        QVERIFY(f->type->hasFocus());   // first of the add-only widgets

        // Without add-only widgets the first key widget gets the focus, its text selected.
        f->pbCanc->click();
        // With addOnlyWidgets empty, add falls back to the first key widget. Deselecting first and
        // moving the focus to name show that both the focus and the full selection come from the
        // add itself.
        f->addOnlyWidgets.clear();
        f->code->deselect();
        f->name->setFocus();
        f->pbAdd->click();
        QVERIFY(f->code->hasFocus());
        QCOMPARE(f->code->selectedText(), f->code->text());

        // A refused add stays in browse.
        f->pbCanc->click();
        f->allowAdd = false;
        f->log.clear();
        // On refusal only checkAdd runs: no mode-change hook is logged, so add mode is never
        // entered.
        f->pbAdd->click();
        QCOMPARE(f->mode, 0);
        QCOMPARE(f->log, QStringList({"checkAdd"}));
    }

    void noCurrentRecord()
    {
        MsgBoxRecorder boxes;
        Shown s;
        QVERIFY(s.active());
        InputForm *f = s.form;
        // checkCurrent copies this into hasCurrent, so the form finds no current record for edit
        // and delete.
        f->current = false;

        // Empty message: nothing visible, not even a focus change.
        f->selector->setFocus();
        f->pbEdit->click();
        f->pbDele->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(f->mode, 0);
        QVERIFY(f->selector->hasFocus());
        // The missing record is caught before the subclass is asked, so neither check hook runs
        // for an edit or delete that cannot happen.
        QVERIFY(!f->log.contains("checkEdit") && !f->log.contains("checkDele"));

        // With a message: the warning, then the first key widget.
        f->noCurrentMessage = QStringLiteral("请先选择房产。");
        f->pbEdit->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(boxes.last().text, QStringLiteral("请先选择房产。"));
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(f->mode, 0);
        QVERIFY(f->code->hasFocus());

        // The focus is moved away again so that the delete case proves its own focus change.
        f->selector->setFocus();
        f->pbDele->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(f->mode, 0);
        QVERIFY(f->code->hasFocus());
    }

    void editAndDelete()
    {
        Shown s;
        QVERIFY(s.active());
        InputForm *f = s.form;
        f->pbEdit->click();
        QCOMPARE(f->mode, 2);
        // Edit mode puts the focus on name, the first input widget, since code is disabled in
        // edit.
        QVERIFY(f->name->hasFocus());
        f->pbCanc->click();

        // A refused edit ends like a missing record: browse mode, with the focus on the first key
        // widget.
        f->allowEdit = false;
        f->selector->setFocus();
        f->pbEdit->click();
        QCOMPARE(f->mode, 0);
        QVERIFY(f->code->hasFocus());

        f->pbDele->click();
        QCOMPARE(f->mode, 3);
        QVERIFY(f->pbSave->isEnabled());
        // Delete enables no input widget, so the focus goes to the save button, whose caption
        // becomes the confirmation text.
        QVERIFY(f->pbSave->hasFocus());
        QCOMPARE(f->pbSave->text(), QStringLiteral("删除确认(&S )"));
        for (QWidget *w : {static_cast<QWidget *>(f->selector), static_cast<QWidget *>(f->code),
                           static_cast<QWidget *>(f->name), static_cast<QWidget *>(f->type),
                           static_cast<QWidget *>(f->both)})
            QVERIFY(!w->isEnabled());
        f->pbCanc->click();

        f->allowDele = false;
        f->selector->setFocus();
        f->pbDele->click();
        QCOMPARE(f->mode, 0);
        QVERIFY(f->code->hasFocus());
    }

    void save()
    {
        QWidget holder;
        // The form is owned by holder, which is never shown; focus is not checked here, so no
        // active window is needed.
        InputForm &f = *new InputForm(&holder);
        f.pbEdit->click();
        f.name->setText(QStringLiteral("李四"));

        // A failing save stays in its mode with what was typed; the cursor comes back.
        f.saveOk = false;
        f.pbSave->click();
        QCOMPARE(f.mode, 2);
        QCOMPARE(f.name->text(), QStringLiteral("李四"));
        QVERIFY(f.name->isEnabled());
        QCOMPARE(f.cursorDuringSave, Qt::WaitCursor);
        QVERIFY(!f.testAttribute(Qt::WA_SetCursor));
        QVERIFY(f.log.contains("save2"));

        f.saveOk = true;
        // A cursor of the form's own is set first. After the save this cursor must be back, so the
        // earlier cursor, set or not, is what the form restores.
        f.setCursor(Qt::PointingHandCursor);
        f.pbSave->click();
        QCOMPARE(f.mode, 0);
        QCOMPARE(f.cursorDuringSave, Qt::WaitCursor);
        QCOMPARE(f.cursor().shape(), Qt::PointingHandCursor);
    }

    void cancel_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("add") << 1;
        QTest::newRow("edit") << 2;
        QTest::newRow("delete") << 3;
    }
    void cancel()
    {
        QFETCH(int, mode);
        Shown s;
        QVERIFY(s.active());
        InputForm *f = s.form;
        // Entering the mode by setMode skips the check hooks. The log is cleared after the focus
        // is placed, so only the calls made by cancel are compared.
        f->setMode(mode);
        f->name->setFocus();
        f->log.clear();
        f->pbCanc->click();
        QCOMPARE(f->mode, 0);
        // cancelInput is the first hook cancel calls, ahead of any mode-change hook.
        QCOMPARE(f->log.first(), QStringLiteral("cancel"));
        QVERIFY(f->code->hasFocus());
    }

    void exitClosesParent()
    {
        QWidget holder;
        // Exit closes the parent window when there is one; a form without a parent closes itself.
        auto *f = new InputForm(&holder);
        holder.show();
        QVERIFY(holder.isVisible());
        f->pbExit->click();
        QVERIFY(!holder.isVisible());

        InputForm alone;
        alone.show();
        alone.pbExit->click();
        QVERIFY(!alone.isVisible());
    }
};

VARNEK_TEST_MAIN(TestInputWgt)
#include "tst_inputwgt.moc"

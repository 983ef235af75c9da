// The multi-select combo box: toggling rows by click and Space, the shown text in row order,
// loading a comma-joined value, row records, and that mouse events stay with the combo box.
#include "testenv.h"
#include "foundation/xcombobox.h"

#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {
// Parent widget that counts the mouse presses reaching its own handler; mouseStaysWithTheBox
// expects the count to stay at zero.
class Holder : public QWidget
{
public:
    int presses = 0;
protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Searches the combo box's children and returns the first QListView found, or null if there is
// none.
QListView *listOf(XComboBox &box) { return box.findChild<QListView *>(); }
// Casts to QComboBox so that the base model() is called; the result is null if the model is not a
// QStandardItemModel.
QStandardItemModel *modelOf(XComboBox &box) { return qobject_cast<QStandardItemModel *>(static_cast<QComboBox &>(box).model()); }
}

class TestXComboBox : public QObject
{
    Q_OBJECT
private slots:
    void toggleKeepsRowOrder()
    {
        XComboBox box;
        box.addItems(QStringList{"A", "B", "C", "D"});
        QSignalSpy changed(&box, &XComboBox::mySignalValueChanged);
        QCOMPARE(box.text(), QString());
        QVERIFY(box.checkedTextList().isEmpty());
        // Rows are toggled out of order (3, 0, 2), so the checks below show that the text and
        // tooltip follow row order, not click order.
        for (int row : {3, 0, 2})
            emit box.activated(row);
        QCOMPARE(box.text(), QStringLiteral("A,C,D"));
        QCOMPARE(box.toolTip(), QStringLiteral("A\nC\nD"));
        QCOMPARE(box.checkedTextList(), QStringList({"A", "C", "D"}));
        // Each toggle that changed a row emitted once, so three toggles give three signals.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.last().first().toString(), QStringLiteral("A,C,D"));
        emit box.activated(2);
        QCOMPARE(box.text(), QStringLiteral("A,D"));
        emit box.activated(7);   // no such row
        QCOMPARE(box.text(), QStringLiteral("A,D"));
        // The count is four: the toggle of row 2 made the fourth, and the out-of-range row 7
        // changed nothing and emitted nothing.
        QCOMPARE(changed.count(), 4);
    }

    void clickLeavesListOpen()
    {
        XComboBox box;
        box.addItems(QStringList{"A", "B", "C"});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy hiding(&box, &XComboBox::hidingPopup);
        QSignalSpy showing(&box, &XComboBox::showingPopup);
        box.showPopup();
        QCOMPARE(showing.count(), 1);
        QListView *view = listOf(box);
        QTRY_VERIFY(view->isVisible());

        // The pointer over the list where it hangs below the combo box: the list stays open.
        const QRect rowRect = view->visualRect(view->model()->index(1, 0));
        // Puts the pointer two pixels below the combo box, over the open list; the check that
        // follows skips the test where the platform left the pointer elsewhere.
        QCursor::setPos(box.mapToGlobal(QPoint(5, box.height() + 2)));
        if (!QRect(QPoint(0, box.height()), view->size()).contains(box.mapFromGlobal(QCursor::pos())))
            QSKIP("this platform does not move the pointer");
        // Row 1 is made current, the same row whose rectangle the click targets.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowRect.center());
        QCOMPARE(box.text(), QStringLiteral("B"));
        QVERIFY(view->isVisible());
        QCOMPARE(hiding.count(), 0);

        // The pointer elsewhere: the list closes.
        QCursor::setPos(box.mapToGlobal(QPoint(-50, -50)));
        // With the pointer outside the list, hidePopup closes it and emits hidingPopup exactly
        // once.
        box.hidePopup();
        QCOMPARE(hiding.count(), 1);
        QTRY_VERIFY(!view->isVisible());
    }

    void spaceToggles()
    {
        XComboBox box;
        box.addItems(QStringList{"A", "B", "C"});
        QListView *view = listOf(box);
        QSignalSpy changed(&box, &XComboBox::mySignalValueChanged);
        // With no current row, Space has nothing to toggle, so no signal is emitted and the text
        // stays empty.
        view->setCurrentIndex(QModelIndex());
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(box.text(), QString());

        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(box.text(), QStringLiteral("B"));
        // A second Space on the same row unchecks it again.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(box.text(), QString());
    }

    void setCheckedText()
    {
        XComboBox box;
        // Row 0 starts checked; the later empty setCheckedText shows that loading a value clears
        // any row not named in it.
        box.addItem("A", true);
        box.addItems(QStringList{"B", "C", "a"});
        QSignalSpy changed(&box, &XComboBox::mySignalValueChanged);
        // Loading a value emits no mySignalValueChanged, unlike a toggle.
        box.setCheckedText(QStringLiteral("C,A"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(box.text(), QStringLiteral("C,A"));   // shown as given
        QCOMPARE(box.item(0).checked, true);
        QCOMPARE(box.item(1).checked, false);
        QCOMPARE(box.item(2).checked, true);
        QCOMPARE(box.item(3).checked, false);          // case-sensitive
        emit box.activated(1);
        // A toggle rebuilds the text in row order, so the loaded "C,A" becomes "A,B,C" once B is
        // checked.
        QCOMPARE(box.text(), QStringLiteral("A,B,C"));

        box.setCheckedText(QString());
        QVERIFY(box.checkedItems().isEmpty());

        // Loading allText checks all four rows, and updateText then shows allText itself; after
        // row 3 is unchecked, the list of names returns.
        box.allText = QStringLiteral("全部");
        box.setCheckedText(QStringLiteral("全部"));
        QCOMPARE(box.checkedItems().size(), 4);
        box.updateText();
        QCOMPARE(box.text(), QStringLiteral("全部"));
        emit box.activated(3);
        QCOMPARE(box.text(), QStringLiteral("A,B,C"));
    }

    void itemRecords()
    {
        XComboBox box;
        // The third argument is stored as row data, which is read back from the model under
        // Qt::UserRole + 1.
        box.addItem(QStringLiteral("水表"), false, 7);
        box.addItem(QStringLiteral("电表"), true, QStringLiteral("x"));
        const XComboBoxItem first = box.item(0);
        QCOMPARE(first.row, 0);
        QCOMPARE(first.text, QStringLiteral("水表"));
        QCOMPARE(first.data, QVariant(7));
        QCOMPARE(first.checked, false);
        QCOMPARE(modelOf(box)->item(1)->data(Qt::UserRole + 1), QVariant(QStringLiteral("x")));
        // Both -1 and one past the last row give an empty record with row -1.
        for (int row : {-1, 2}) {
            const XComboBoxItem none = box.item(row);
            QCOMPARE(none.row, -1);
            QVERIFY(none.text.isEmpty());
            QVERIFY(!none.data.isValid());
            QCOMPARE(none.checked, false);
        }

        // A partly checked row counts as chosen, is not reported checked, and a toggle checks it.
        modelOf(box)->item(0)->setCheckState(Qt::PartiallyChecked);
        // updateText rebuilds the shown text from the model after the check state was set on it
        // directly.
        box.updateText();
        QCOMPARE(box.text(), QStringLiteral("水表,电表"));
        const QList<XComboBoxItem> chosen = box.checkedItems();
        QCOMPARE(chosen.size(), 2);
        QVERIFY(chosen.at(0).checked);
        QCOMPARE(chosen.at(0).row, 0);
        QCOMPARE(box.item(0).checked, false);
        emit box.activated(0);
        QCOMPARE(box.item(0).checked, true);

        // Removing and clearing rows refresh the shown text; after clear, itemText on a missing
        // row is empty.
        box.removeItem(0);
        QCOMPARE(box.text(), QStringLiteral("电表"));
        box.clear();
        QCOMPARE(box.text(), QString());
        QCOMPARE(box.itemText(0), QString());
    }

    void mouseStaysWithTheBox()
    {
        // The box is a child of holder, which deletes it; pressing and releasing on the box must
        // not reach holder's mousePressEvent.
        Holder holder;
        auto *box = new XComboBox(&holder);
        box->addItems(QStringList{"A"});
        QTest::mousePress(box, Qt::LeftButton);
        QTest::mouseRelease(box, Qt::LeftButton);
        box->hidePopup();
        QCOMPARE(holder.presses, 0);
    }
};

VARNEK_TEST_MAIN(TestXComboBox)
#include "tst_xcombobox.moc"

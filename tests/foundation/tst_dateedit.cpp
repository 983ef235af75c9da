// The date edit that may be empty (setters, Backspace, typing) and the date-range box with its
// day, month and year buttons.
#include "testenv.h"
#include "foundation/mydateedit.h"
#include "foundation/mygroupboxdate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// Looks up the spin box's inner line edit by the object name Qt gives it, so a test can read the
// text actually shown and move its cursor or selection. It returns null when no child has that
// name.
QLineEdit *inner(QWidget *w) { return w->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit")); }
}

class TestDateEdit : public QObject
{
    Q_OBJECT
private slots:
    // Six rows: each of the three setters gets an invalid value once on a nullable edit, which
    // must then be empty, and once on a fixed edit, which must keep its date.
    void setters_data()
    {
        QTest::addColumn<bool>("nullable");
        QTest::addColumn<QString>("call");     // which setter gets an invalid value
        QTest::addColumn<bool>("empties");
        for (const char *call : {"date", "time", "dateTime"}) {
            QTest::newRow(qPrintable(QStringLiteral("nullable %1").arg(QLatin1String(call))))
                << true << QString::fromLatin1(call) << true;
            QTest::newRow(qPrintable(QStringLiteral("fixed %1").arg(QLatin1String(call))))
                << false << QString::fromLatin1(call) << false;
        }
    }
    // Trace of the nullable "time" row: setTime(QTime()) empties the edit and emits dateChanged
    // once. Setting 2024-03-05 again refills it and emits a second time, even though that was the
    // date before, so the count is 2. On a fixed edit neither call changes the date, so the count
    // is 0.
    void setters()
    {
        QFETCH(bool, nullable);
        QFETCH(QString, call);
        QFETCH(bool, empties);
        MyDateEdit edit;
        edit.setNullable(nullable);
        QCOMPARE(edit.isNullable(), nullable);
        edit.setDate(QDate(2024, 3, 5));
        edit.show();
        // The spy is created after the first setDate, so it counts only the invalid setter and the
        // refill.
        QSignalSpy changed(&edit, &QDateEdit::dateChanged);
        if (call == QLatin1String("date"))
            edit.setDate(QDate());
        else if (call == QLatin1String("time"))
            edit.setTime(QTime());
        else
            edit.setDateTime(QDateTime());
        QCOMPARE(edit.isEmpty(), empties);
        QCOMPARE(edit.date().isNull(), empties);
        QCOMPARE(edit.time().isNull(), empties);
        QCOMPARE(edit.dateTime().isNull(), empties);
        // An empty edit must also show no text in the inner line edit, not just report a null
        // date.
        QCOMPARE(inner(&edit)->text().isEmpty(), empties);
        QCOMPARE(changed.count(), empties ? 1 : 0);
        if (!empties)
            QCOMPARE(edit.date(), QDate(2024, 3, 5));

        // A valid date fills it again, also the same date it had before.
        edit.setDate(QDate(2024, 3, 5));
        QVERIFY(!edit.isEmpty());
        QCOMPARE(edit.date(), QDate(2024, 3, 5));
        QVERIFY(!inner(&edit)->text().isEmpty());
        QCOMPARE(changed.count(), empties ? 2 : 0);
    }

    // The window is exposed and repainted first, so the check sees the text after painting and not
    // only right after the setter.
    void emptyShowsNothing()
    {
        MyDateEdit edit;
        edit.setNullable(true);
        edit.setDate(QDate());
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.repaint();
        QVERIFY(inner(&edit)->text().isEmpty());
        QString anything = QStringLiteral("x");
        int pos = 0;
        // While the edit is empty, any text is Acceptable, so the spin box neither rejects nor
        // corrects the empty field.
        QCOMPARE(edit.validate(anything, pos), QValidator::Acceptable);
        // Made not nullable, the edit holds its date again.
        edit.setNullable(false);
        // This checks only that some valid date comes back, not which one.
        QVERIFY(!edit.isEmpty());
        QVERIFY(edit.date().isValid());
    }

    void keys()
    {
        MyDateEdit edit;
        edit.setNullable(true);
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit.setDate(QDate(2024, 3, 5));
        edit.show();

        // Backspace without the whole text selected edits as usual.
        inner(&edit)->deselect();
        // Position 10 is the end of "2024-03-05", which is ten characters, and nothing is
        // selected. Backspace there deletes a digit as in a plain QDateEdit.
        inner(&edit)->setCursorPosition(10);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QVERIFY(!edit.isEmpty());

        // Backspace over the whole text empties the edit.
        edit.setDate(QDate(2024, 3, 5));
        inner(&edit)->selectAll();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QVERIFY(edit.isEmpty());
        QVERIFY(edit.date().isNull());
        // ... and again on the empty field, which stays empty.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QVERIFY(edit.isEmpty());

        // A digit in the empty field starts from now, then applies the digit.
        const QDate before = QDate::currentDate();
        // The edit is still empty here, so the digit must produce a valid date and a shown text.
        QTest::keyClick(&edit, Qt::Key_2);
        QVERIFY(!edit.isEmpty());
        QVERIFY(edit.date().isValid());
        // Only a loose bound is checked: the year lies within 2000 years of the current year.
        QVERIFY(qAbs(edit.date().year() - before.year()) <= 2000);   // a real date, not the empty one
        QVERIFY(!inner(&edit)->text().isEmpty());

        // Not nullable: Backspace over everything never empties it.
        MyDateEdit fixed;
        // This edit is never shown. keyClick still delivers the key to it.
        fixed.setDate(QDate(2024, 3, 5));
        inner(&fixed)->selectAll();
        QTest::keyClick(&fixed, Qt::Key_Backspace);
        QVERIFY(!fixed.isEmpty());
        QVERIFY(fixed.date().isValid());
    }

    void sizeHints()
    {
        MyDateEdit edit;
        QDateEdit plain;
        // In both hints MyDateEdit is exactly 3 pixels wider than a default QDateEdit.
        QCOMPARE(edit.sizeHint().width(), plain.sizeHint().width() + 3);
        QCOMPARE(edit.minimumSizeHint().width(), plain.minimumSizeHint().width() + 3);
    }

    // With the reference 2026-03-31, "day" gives that single day, "month" gives 1 to 31 March and
    // "year" gives 1 January to 31 March. The last two rows put the reference on the first day of
    // its period, so from and to coincide.
    void rangeButtons_data()
    {
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate march31(2026, 3, 31);
        QTest::newRow("day") << march31 << "天" << march31 << march31;
        QTest::newRow("month") << march31 << "月" << QDate(2026, 3, 1) << march31;
        QTest::newRow("year") << march31 << "年" << QDate(2026, 1, 1) << march31;
        QTest::newRow("month on the 1st") << QDate(2024, 2, 1) << "月" << QDate(2024, 2, 1) << QDate(2024, 2, 1);
        QTest::newRow("year on 1 January") << QDate(2025, 1, 1) << "年" << QDate(2025, 1, 1) << QDate(2025, 1, 1);
    }
    void rangeButtons()
    {
        QFETCH(QDate, reference);
        QFETCH(QString, button);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The box opens with both ends on the reference date. The second argument chooses the
        // stacked layout checked in rangeBoxLayout.
        MyGroupBoxDate box(reference, true);
        QCOMPARE(box.dateFrom->date(), reference);
        QCOMPARE(box.dateTo->date(), reference);
        // Start from a range that differs from every button's.
        box.dateFrom->setDate(reference.addYears(-1));
        box.dateTo->setDate(reference.addDays(5));
        QSignalSpy fromChanged(box.dateFrom, &QDateEdit::dateChanged);
        QSignalSpy toChanged(box.dateTo, &QDateEdit::dateChanged);
        QPushButton *b = button == QStringLiteral("天") ? box.pbDay
                       : button == QStringLiteral("月") ? box.pbMon : box.pbYear;
        QCOMPARE(b->text(), button);
        b->click();
        QCOMPARE(box.dateFrom->date(), from);
        QCOMPARE(box.dateTo->date(), to);
        // The shown text must use the yyyy-MM-dd format, not only hold the right date.
        QCOMPARE(box.dateFrom->text(), from.toString(QStringLiteral("yyyy-MM-dd")));
        // A second click changes nothing, so it sends nothing.
        b->click();
        // QDateEdit emits dateChanged only when the date differs, so the counts stay at 1 after
        // the repeated click.
        QCOMPARE(fromChanged.count(), 1);
        QCOMPARE(toChanged.count(), 1);
    }

    // true stacks dateTo below dateFrom with a "|" label between them. false puts them side by
    // side with a "-". Positions are compared only after the window is exposed, because the layout
    // sets them.
    void rangeBoxLayout()
    {
        const QDate ref(2026, 5, 9);
        MyGroupBoxDate stacked(ref, true);
        QCOMPARE(stacked.title(), QStringLiteral("日期"));
        QCOMPARE(stacked.referenceDate, ref);
        QCOMPARE(stacked.pbDay->toolTip(), QStringLiteral("今天"));
        QCOMPARE(stacked.pbMon->toolTip(), QStringLiteral("本月"));
        QCOMPARE(stacked.pbYear->toolTip(), QStringLiteral("今年"));
        QCOMPARE(stacked.pbYear->width(), 35);
        QVERIFY(stacked.dateFrom->calendarPopup());
        QCOMPARE(stacked.dateTo->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        // findChild returns the first QLabel it finds, which here is expected to be the separator.
        QCOMPARE(stacked.findChild<QLabel *>()->text(), QStringLiteral("|"));
        stacked.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stacked));
        QVERIFY(stacked.dateTo->y() > stacked.dateFrom->y());

        MyGroupBoxDate side(ref, false);
        QCOMPARE(side.findChild<QLabel *>()->text(), QStringLiteral("-"));
        side.show();
        QVERIFY(QTest::qWaitForWindowExposed(&side));
        QVERIFY(side.dateTo->x() > side.dateFrom->x());
    }
};

VARNEK_TEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"

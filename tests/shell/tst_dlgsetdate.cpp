// The working-date dialog: it opens on the working date with the day selected, "确定" hands
// the chosen date on, and Return cancels ("放弃" is the default button).
#include "testenv.h"

#include "foundation/appstate.h"
#include "shell/dlgsetdate.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

class TestDlgSetDate : public QObject
{
    Q_OBJECT

    static void showActive(DlgSetDate &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

private slots:
    void init() { workDate = QDate(2026, 3, 15); }

    // The edit starts on the working date with its day section selected, also after the
    // focus has been elsewhere and comes back with Tab; typing then replaces the day.
    void daySelectedOnFocus()
    {
        DlgSetDate dialog;
        auto *edit = dialog.findChild<QDateEdit *>(QStringLiteral("dateEdit"));
        QVERIFY(edit);
        showActive(dialog);
        edit->setFocus(Qt::ActiveWindowFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(edit->date(), QDate(2026, 3, 15));
        QCOMPARE(edit->currentSection(), QDateTimeEdit::DaySection);
        QCOMPARE(edit->findChild<QLineEdit *>()->selectedText(), QStringLiteral("15"));

        dialog.findChild<QPushButton *>(QStringLiteral("pbOk"))->setFocus(Qt::OtherFocusReason);
        edit->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(edit->currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClicks(edit, QStringLiteral("20"));
        QCOMPARE(edit->date(), QDate(2026, 3, 20));
    }

    void okEmitsDateReturnCancels()
    {
        {
            DlgSetDate dialog;
            QSignalSpy spy(&dialog, &DlgSetDate::mySignalDateChanged);
            showActive(dialog);
            dialog.findChild<QDateEdit *>(QStringLiteral("dateEdit"))->setDate(QDate(2026, 2, 1));
            dialog.findChild<QPushButton *>(QStringLiteral("pbOk"))->click();
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.first().first().toDate(), QDate(2026, 2, 1));
            QVERIFY(!dialog.isVisible());
        }
        {
            DlgSetDate dialog;
            QSignalSpy spy(&dialog, &DlgSetDate::mySignalDateChanged);
            showActive(dialog);
            auto *edit = dialog.findChild<QDateEdit *>(QStringLiteral("dateEdit"));
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(spy.count(), 0);
            QVERIFY(!dialog.isVisible());
        }
    }
};

VARNEK_TEST_MAIN(TestDlgSetDate)
#include "tst_dlgsetdate.moc"

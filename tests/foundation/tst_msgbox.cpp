// The real message boxes (no responder): a box shows its text as plain text, so a typed code
// with markup in it appears as typed; only the about box shows rich text.
#include "testenv.h"

#include "foundation/msgbox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// Filled in by the timer slot in watchNextBox and read by the test once the box call returns;
// shown stays false if no modal message box ever appeared, and text stays empty if the label was
// not found.
struct Seen
{
    bool shown = false;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

// Closes the next box that shows and records how it shows its text.
Seen *watchNextBox(QObject *context)
{
    // The record is allocated on the heap and handed to the caller, who owns it (the tests wrap it
    // in QScopedPointer); the slot only writes through the pointer.
    auto *seen = new Seen;
    auto *timer = new QTimer(context);
    // The box's exec() blocks the test, so a polling timer is needed: its slot runs inside the
    // box's own event loop, every 10 ms until a box is there.
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, seen] {
        // Before the box shows, the active modal widget is null or something else; the slot then
        // returns and waits for the next tick.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->shown = true;
        seen->format = box->textFormat();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen->text = label->text();
        // Stopping before done(0) keeps the slot from firing again on the next box a later test
        // opens; done(0) ends exec() so the MsgBox call returns.
        timer->stop();
        timer->deleteLater();
        box->done(0);
    });
    timer->start();
    return seen;
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With a responder set, MsgBox calls would not reach a real QMessageBox, and nothing here
        // would be seen.
        QVERIFY(!MsgBox::hasResponder());
    }

    void plainTextBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("information") << 0;
        QTest::newRow("warning") << 1;
        QTest::newRow("critical") << 2;
        QTest::newRow("question") << 3;
        QTest::newRow("custom buttons") << 4;
    }
    void plainTextBoxes()
    {
        QFETCH(int, kind);
        // The markup in the text is what tells the formats apart: a plain-text box keeps the tags
        // as characters.
        const QString text = QStringLiteral("'<b>Q</b>-1' 已经存在，不能保存！");
        QObject context;
        QScopedPointer<Seen> seen(watchNextBox(&context));
        switch (kind) {
        case 0: MsgBox::information(nullptr, QStringLiteral("信息"), text); break;
        case 1: MsgBox::warning(nullptr, QStringLiteral("提示"), text); break;
        case 2: MsgBox::critical(nullptr, QStringLiteral("错误"), text); break;
        case 3: MsgBox::question(nullptr, QStringLiteral("对话"), text); break;
        // Any kind above 3 goes to ask(), with one custom button.
        default: MsgBox::ask(nullptr, QMessageBox::Warning, QStringLiteral("对话"), text, {QStringLiteral("是")}); break;
        }
        QVERIFY(seen->shown);
        QCOMPARE(seen->format, Qt::PlainText);
        QCOMPARE(seen->text, text);
    }

    void aboutIsRichText()
    {
        QObject context;
        QScopedPointer<Seen> seen(watchNextBox(&context));
        MsgBox::about(nullptr, QStringLiteral("关于"), QStringLiteral("<p><h3>Varnek</h3>"));
        QVERIFY(seen->shown);
        // Only the format is checked here; the about text is meant to be read as markup.
        QCOMPARE(seen->format, Qt::RichText);
    }
};

VARNEK_TEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"

// The check list: boxes from a query, the "all checked" state computed from the boxes, the
// checked texts as driver-escaped literals that the server reads back as the same texts, and
// reloads that replace the boxes at once.
#include "testdb.h"
#include "testenv.h"
#include "foundation/frmlistcheck.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSqlQuery>

// Runs against a private database whose one table holds names with a single quote, a backslash and
// double quotes, so the quoted output is checked by the server itself.
class TestListCheck : public QObject
{
    Q_OBJECT
    QString m_db;

    // Only direct children are taken, which is the level where the list places its boxes.
    QList<QCheckBox *> boxesOf(FrmListCheck &list)
    {
        return list.findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
    }
    void check(FrmListCheck &list, const QStringList &texts)
    {
        for (QCheckBox *box : boxesOf(list))
            box->setChecked(texts.contains(box->text()));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        // The unique name keeps runs apart; cleanupTestCase drops the database again.
        m_db = QStringLiteral("varnek_lc_") + TestDb::uniqueCode();
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_db), &error),
                 qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("USE `%1`").arg(m_db), &error));
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE TABLE fee (name VARCHAR(40) PRIMARY KEY, "
                                             "tip VARCHAR(40), pos INT)"), &error), qPrintable(error));
        QSqlQuery q;
        // Bound values store the names exactly, with no quoting by the test. pos fixes the order
        // that the queries sort by.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO fee VALUES (?, ?, ?)")));
        const QStringList names{QStringLiteral("水费"), QStringLiteral("O'Brien"), QStringLiteral("a\\b"),
                                QStringLiteral("say \"hi\""), QStringLiteral("电费")};
        for (int i = 0; i < names.size(); ++i) {
            q.addBindValue(names.at(i));
            q.addBindValue(QStringLiteral("说明%1").arg(i));
            q.addBindValue(i);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    void cleanupTestCase()
    {
        TestDb::dropDatabase(m_db);
    }

    void boxesFromQuery()
    {
        // The first column gives each box its text and the object name chb plus that text; the
        // second gives its tool tip. With the last argument false the boxes start unchecked.
        FrmListCheck list(nullptr, QStringLiteral("SELECT name, tip FROM fee ORDER BY pos"), true, false);
        const QList<QCheckBox *> boxes = boxesOf(list);
        QCOMPARE(boxes.size(), 5);
        QCOMPARE(boxes.at(0)->text(), QStringLiteral("水费"));
        QCOMPARE(boxes.at(0)->objectName(), QStringLiteral("chb水费"));
        QCOMPARE(boxes.at(0)->toolTip(), QStringLiteral("说明0"));
        QVERIFY(!boxes.at(0)->isChecked());
        QVERIFY(boxes.at(0)->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(list.frameStyle(), 50);
        // Unchecked boxes: not "all checked", whatever the start.
        QVERIFY(!list.allChecked);

        // A one-column query gives boxes without tool tips; with the last argument true they start
        // checked.
        FrmListCheck oneColumn(nullptr, QStringLiteral("SELECT name FROM fee ORDER BY pos"), false, true);
        QCOMPARE(boxesOf(oneColumn).size(), 5);
        QVERIFY(boxesOf(oneColumn).at(0)->toolTip().isEmpty());
        QVERIFY(boxesOf(oneColumn).at(0)->isChecked());
        QVERIFY(oneColumn.allChecked);

        // The recorder counts message boxes. Neither an empty query nor one the server rejects may
        // show one, and both leave no boxes.
        MsgBoxRecorder boxes2;
        FrmListCheck empty(nullptr, QString(), true, true);
        QVERIFY(boxesOf(empty).isEmpty());
        QVERIFY(empty.allChecked);   // nothing to choose excludes nothing
        // With no boxes the quoted list is empty, not a lone pair of quotes.
        QCOMPARE(empty.checkedTexts(QStringLiteral("'")), QString());
        FrmListCheck failing(nullptr, QStringLiteral("SELECT nosuch FROM fee"), true, true);
        QVERIFY(boxesOf(failing).isEmpty());
        QCOMPARE(boxes2.count(), 0);
    }

    void allCheckedFollowsTheBoxes()
    {
        FrmListCheck list(nullptr, QStringLiteral("SELECT name FROM fee ORDER BY pos"), true, true);
        // chbChange is emitted once for each box change, and allChecked is worked out again from
        // the boxes each time.
        QSignalSpy changed(&list, &FrmListCheck::chbChange);
        QVERIFY(list.allChecked);
        boxesOf(list).at(2)->setChecked(false);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!list.allChecked);
        check(list, QStringList());
        QVERIFY(!list.allChecked);   // nothing checked is never "everything"
        QCOMPARE(list.checkedTexts(QString()), QString());
        QVERIFY(list.checkedList().isEmpty());
        // setAllChecked(true) checks every box, so all five come back in checkedList.
        list.setAllChecked(true);
        QVERIFY(list.allChecked);
        QCOMPARE(list.checkedList().size(), 5);
    }

    void checkedTexts_data()
    {
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("two") << QStringList{QStringLiteral("水费"), QStringLiteral("电费")};
        QTest::newRow("quote") << QStringList{QStringLiteral("O'Brien")};
        QTest::newRow("backslash and double quote") << QStringList{QStringLiteral("a\\b"), QStringLiteral("say \"hi\"")};
        QTest::newRow("all") << QStringList{QStringLiteral("水费"), QStringLiteral("O'Brien"), QStringLiteral("a\\b"),
                                            QStringLiteral("say \"hi\""), QStringLiteral("电费")};
    }
    void checkedTexts()
    {
        QFETCH(QStringList, checked);
        FrmListCheck list(nullptr, QStringLiteral("SELECT name FROM fee ORDER BY pos"), true, false);
        check(list, checked);
        QCOMPARE(list.checkedList(), checked);   // box order, which is the order of the table
        // An empty quote gives the plain texts joined by commas, with no escaping.
        QCOMPARE(list.checkedTexts(QString()), checked.join(QLatin1Char(',')));

        // The quoted list selects exactly the checked rows.
        for (const QString &quote : {QStringLiteral("'"), QStringLiteral("\"")}) {
            const QString inList = list.checkedTexts(quote);
            // Whichever quote is passed, the output starts with a single quote. Its literals are
            // built so that the same IN list parses for both.
            QVERIFY(inList.startsWith(QLatin1Char('\'')));
            QSqlQuery q;
            // The server selects by the list, so each name comes back equal to its checked text
            // only if the quote, backslash and double quote survive the escaping.
            QVERIFY2(q.exec(QStringLiteral("SELECT name FROM fee WHERE name IN (%1) ORDER BY pos").arg(inList)),
                     qPrintable(inList + QLatin1Char(' ') + q.lastError().text()));
            QStringList found;
            while (q.next())
                found << q.value(0).toString();
            QCOMPARE(found, checked);
        }
    }

    void plainQuotedPair()
    {
        FrmListCheck list(nullptr, QStringLiteral("SELECT name FROM fee WHERE pos IN (0, 4) ORDER BY pos"), true, true);
        // Names with nothing to escape come out as plain single-quoted texts joined by commas.
        QCOMPARE(list.checkedTexts(QStringLiteral("'")), QStringLiteral("'水费','电费'"));
    }

    void reloadReplacesAtOnce()
    {
        FrmListCheck list(nullptr, QStringLiteral("SELECT name FROM fee ORDER BY pos"), true, false);
        check(list, QStringList{QStringLiteral("水费")});
        QVERIFY(!list.allChecked);
        // The old boxes are gone as soon as reload returns, without waiting for deferred deletion,
        // and the new boxes start unchecked.
        list.reload(QStringLiteral("SELECT name FROM fee WHERE pos < 2 ORDER BY pos"));
        QCOMPARE(boxesOf(list).size(), 2);
        QCOMPARE(list.checkedTexts(QString()), QString());
        QVERIFY(!list.allChecked);

        // A reload from inside a box's own change is safe.
        connect(&list, &FrmListCheck::chbChange, &list, [&list] {
            list.reload(QStringLiteral("SELECT name FROM fee WHERE pos = 4"));
        });
        boxesOf(list).at(0)->setChecked(true);
        // Deferred deletes are flushed, so a box removed during its own signal is destroyed before
        // the count is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(boxesOf(list).size(), 1);
        QCOMPARE(boxesOf(list).at(0)->text(), QStringLiteral("电费"));
    }
};

VARNEK_TEST_MAIN(TestListCheck)
#include "tst_listcheck.moc"

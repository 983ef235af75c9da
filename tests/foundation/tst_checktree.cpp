// The check tree: a check state set on an item in column 0 runs down its whole subtree and
// never up.
#include "testenv.h"
#include "foundation/mytreewidget.h"

class TestCheckTree : public QObject
{
    Q_OBJECT
private slots:
    void stateRunsDown()
    {
        MyTreeWidget tree;
        tree.setColumnCount(2);
        auto *root = new QTreeWidgetItem(&tree, QStringList{"收费"});
        auto *fee = new QTreeWidgetItem(root, QStringList{"水费"});
        auto *other = new QTreeWidgetItem(root, QStringList{"电费"});
        auto *type = new QTreeWidgetItem(fee, QStringList{"住宅"});
        auto *deep = new QTreeWidgetItem(other, QStringList{"商铺"});
        for (QTreeWidgetItem *it : {root, fee, other, type, deep})
            it->setCheckState(0, Qt::Checked);
        // A child already unchecked still passes the state on to its own children.
        QSignalBlocker block(&tree);
        other->setCheckState(0, Qt::Unchecked);
        block.unblock();

        root->setCheckState(0, Qt::Unchecked);
        for (QTreeWidgetItem *it : {root, fee, other, type, deep})
            QCOMPARE(it->checkState(0), Qt::Unchecked);

        root->setCheckState(0, Qt::Checked);
        for (QTreeWidgetItem *it : {fee, other, type, deep})
            QCOMPARE(it->checkState(0), Qt::Checked);

        // Upwards nothing happens.
        fee->setCheckState(0, Qt::Unchecked);
        QCOMPARE(type->checkState(0), Qt::Unchecked);
        QCOMPARE(root->checkState(0), Qt::Checked);
        QCOMPARE(other->checkState(0), Qt::Checked);

        // Only column 0 counts.
        root->setCheckState(1, Qt::Unchecked);
        QCOMPARE(other->checkState(0), Qt::Checked);
    }

    void settings()
    {
        MyTreeWidget tree;
        QVERIFY(!tree.isSortingEnabled());
        QVERIFY(!tree.dragEnabled());
        QVERIFY(tree.hasAutoScroll());
        QVERIFY(tree.rootIsDecorated());
        QVERIFY(tree.alternatingRowColors());
    }
};

VARNEK_TEST_MAIN(TestCheckTree)
#include "tst_checktree.moc"

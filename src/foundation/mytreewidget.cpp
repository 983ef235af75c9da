#include "foundation/mytreewidget.h"

MyTreeWidget::MyTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setSortingEnabled(false);
    setDragEnabled(false);
    setAutoScroll(true);
    setRootIsDecorated(true);
    setAlternatingRowColors(true);
    connect(this, &QTreeWidget::itemChanged, this, &MyTreeWidget::myUpdateChildrenCheckStatus);
}

void MyTreeWidget::myUpdateChildrenCheckStatus(QTreeWidgetItem *item, int column)
{
    if (column != 0 || !item || item->childCount() == 0)
        return;
    const Qt::CheckState state = item->checkState(0);
    // A child's change raises itemChanged again, so the state runs down the subtree; a child
    // that already has the state passes it on to its own children directly.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        if (child->checkState(0) != state)
            child->setCheckState(0, state);
        else
            myUpdateChildrenCheckStatus(child, 0);
    }
}

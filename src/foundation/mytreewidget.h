#pragma once
// A tree widget in which checking or unchecking an item in column 0 checks or unchecks its
// whole subtree. Nothing is copied upwards: a parent never changes when a child does.
#include <QTreeWidget>

class MyTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit MyTreeWidget(QWidget *parent = nullptr);

private slots:
    void myUpdateChildrenCheckStatus(QTreeWidgetItem *item, int column);
};

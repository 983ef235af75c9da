#include "reports/pagedrowsview.h"

#include "reports/pagedrowsmodel.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Paints as the standard delegate does, with the model told that a paint is under way.
class PaintingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const PagedRowsModel *>(index.model());
        if (model)
            model->setPainting(true);
        QStyledItemDelegate::paint(painter, option, index);
        if (model)
            model->setPainting(false);
    }
};

// Reads the rows in sight whenever they change: after a scroll, a new scroll range or a resize.
class Follower : public QObject
{
public:
    Follower(PagedRowsModel *model, QTableView *view) : QObject(view), m_model(model), m_view(view)
    {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &Follower::fetchInSight);
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &Follower::fetchInSight);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            fetchInSight();
        return QObject::eventFilter(watched, event);
    }

private:
    void fetchInSight()
    {
        if (!m_model || m_view->model() != m_model)
            return;
        const int top = m_view->rowAt(0);
        if (top < 0)
            return;
        int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
        if (bottom < 0)
            bottom = m_model->rowCount() - 1;
        m_model->fetchRows(top, bottom);
    }

    QPointer<PagedRowsModel> m_model;
    QTableView *m_view;
};

} // namespace

namespace PagedRowsView {

void follow(PagedRowsModel *model, QTableView *view)
{
    view->setItemDelegate(new PaintingDelegate(view));
    new Follower(model, view);
}

} // namespace PagedRowsView

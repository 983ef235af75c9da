#include "reports/pagedrowsview.h"

#include "connection/dbwait.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "foundation/sessionmodels.h"
#include "foundation/waitwindow.h"
#include "reports/pagedrowsmodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QItemSelectionModel>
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

void follow(PagedRowsModel *model, QTableView *view, const QWidget *screen, MyTableTools *tools)
{
    view->setItemDelegate(new PaintingDelegate(view));
    new Follower(model, view);
    const QPointer<const QWidget> named(screen ? screen : view);
    model->operationName = [named] {
        return named ? WaitWindow::operationName(QStringLiteral("读取"), named) : QString();
    };
    QObject::connect(model, &PagedRowsModel::readFailed, view, [view](const QString &why) {
        MsgBox::warning(view, QStringLiteral("错误"), QStringLiteral("表中有些行没有读出，暂时显示为空白。\n") + why);
    });
    if (tools && tools->copyAct) {
        QObject::disconnect(tools->copyAct, &QAction::triggered, tools, &MyTableTools::myCopyDataToClipoard);
        QObject::connect(tools->copyAct, &QAction::triggered, view, [model, view, named] {
            copySelection(model, view, named);
        });
    }
}

bool copySelection(PagedRowsModel *model, QTableView *view, const QWidget *screen)
{
    // A lost session is not replaced first: the rows lie in a work table of the session that
    // read them, and a new one has none.
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("复制"), screen ? screen : view));
    auto refuse = [view](const QString &why) {
        MsgBox::warning(view, QStringLiteral("错误"), QStringLiteral("复制没有完成，粘贴板没有改变。\n") + why);
        return false;
    };
    if (model->rowsDropped())
        return refuse(SessionModels::droppedNotice());
    const QItemSelectionModel *chosen = view->selectionModel();
    const QItemSelection ranges = chosen && chosen->model() == model ? chosen->selection() : QItemSelection();
    if (ranges.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("没有选择单元格，无法复制！"));
        return false;
    }
    int top = ranges.first().top(), bottom = ranges.first().bottom();
    int left = ranges.first().left(), right = ranges.first().right();
    for (const QItemSelectionRange &r : ranges) {
        top = qMin(top, r.top());
        bottom = qMax(bottom, r.bottom());
        left = qMin(left, r.left());
        right = qMax(right, r.right());
    }
    QString text, why;
    if (!model->copyText(top, bottom, left, right, &text, &why))
        return refuse(why);
    QApplication::clipboard()->setText(text);
    return true;
}

} // namespace PagedRowsView

#include "foundation/sessionmodels.h"

#include "foundation/dbsession.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QVariantList>

#include <memory>

namespace SessionModels {

namespace {

const char *const watcherName = "sessionModelWatcher";
const char *const noticeName = "sessionNotice";

// The model a view shows, through any proxies.
bool shows(const QAbstractItemView *view, const QAbstractItemModel *model)
{
    const QAbstractItemModel *m = view->model();
    while (m) {
        if (m == model)
            return true;
        const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m);
        m = proxy ? proxy->sourceModel() : nullptr;
    }
    return false;
}

// Lives as a child of its model (and dies with it): has the model let go of its statement before
// its session is closed, then has it read again or its views say that the rows are gone.
class Watcher : public QObject
{
public:
    Watcher(QAbstractItemModel *model, const QString &connectionName, std::function<bool()> release,
            std::function<bool()> renew)
        : QObject(model), m_model(model), m_connection(connectionName), m_release(std::move(release)),
          m_renew(std::move(renew))
    {
        setObjectName(QLatin1String(watcherName));
        DbSessionEvents *events = DbSessionEvents::instance();
        connect(events, &DbSessionEvents::releasing, this, [this](const QString &name) { onReleasing(name); });
        connect(events, &DbSessionEvents::renewed, this, [this](const QString &name, bool open) { onRenewed(name, open); });
        // The owner gave the model rows of its own again: nothing is missing any more.
        connect(model, &QAbstractItemModel::modelReset, this, [this]() {
            if (!m_busy) {
                m_waiting = false;
                hideNotices();
            }
        });
    }
    ~Watcher() override { hideNotices(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            for (const QPointer<QLabel> &label : qAsConst(m_notices))
                if (label && label->parent() == watched)
                    label->setGeometry(static_cast<QWidget *>(watched)->rect());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void onReleasing(const QString &name)
    {
        if (name != m_connection)
            return;
        if (!m_waiting)
            keepSelections();
        m_busy = true;
        if (m_release())
            m_waiting = true;
        m_busy = false;
    }

    void onRenewed(const QString &name, bool open)
    {
        if (name != m_connection || !m_waiting)
            return;
        bool back = false;
        if (open) {
            m_busy = true;
            back = m_renew();
            m_busy = false;
        }
        if (back) {
            m_waiting = false;
            hideNotices();
            restoreSelections();
        } else {
            showNotices();
        }
    }

    // The views' selected cells and current cell: rows read again come in the same order, so
    // the user's choice (the row a 删除 or 修改 is about) is taken over by position.
    struct Selection {
        QPointer<QAbstractItemView> view;
        QList<QPair<int, int>> cells;
        int row = -1;
        int column = -1;
    };
    QList<QAbstractItemView *> views() const
    {
        QList<QAbstractItemView *> found;
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *w : widgets) {
            auto *view = qobject_cast<QAbstractItemView *>(w);
            if (view && !qobject_cast<QHeaderView *>(view) && shows(view, m_model))
                found << view;
        }
        return found;
    }
    void keepSelections()
    {
        m_selections.clear();
        for (QAbstractItemView *view : views()) {
            QItemSelectionModel *sm = view->selectionModel();
            if (!sm || view->model() != m_model)
                continue;
            Selection s;
            s.view = view;
            for (const QModelIndex &i : sm->selectedIndexes())
                s.cells << qMakePair(i.row(), i.column());
            s.row = sm->currentIndex().row();
            s.column = sm->currentIndex().column();
            if (!s.cells.isEmpty() || s.row >= 0)
                m_selections << s;
        }
    }
    void restoreSelections()
    {
        const QList<Selection> selections = m_selections;
        m_selections.clear();
        for (const Selection &s : selections) {
            if (!s.view || s.view->model() != m_model || !s.view->selectionModel())
                continue;
            QItemSelection chosen;
            for (const auto &cell : s.cells) {
                const QModelIndex i = m_model->index(cell.first, cell.second);
                if (i.isValid())
                    chosen.select(i, i);
            }
            s.view->selectionModel()->select(chosen, QItemSelectionModel::Select);
            const QModelIndex current = m_model->index(s.row, s.column);
            if (current.isValid())
                s.view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
    }

    void showNotices()
    {
        for (QAbstractItemView *view : views()) {
            QWidget *port = view->viewport();
            bool there = false;
            for (const QPointer<QLabel> &label : qAsConst(m_notices))
                there = there || (label && label->parent() == port);
            if (there)
                continue;
            auto *label = new QLabel(droppedNotice(), port);
            label->setObjectName(QLatin1String(noticeName));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setGeometry(port->rect());
            label->show();
            port->installEventFilter(this);
            m_notices << label;
        }
    }

    void hideNotices()
    {
        for (const QPointer<QLabel> &label : qAsConst(m_notices)) {
            if (!label)
                continue;
            if (QObject *port = label->parent())
                port->removeEventFilter(this);
            delete label.data();
        }
        m_notices.clear();
    }

    QAbstractItemModel *m_model;
    QString m_connection;
    std::function<bool()> m_release;
    std::function<bool()> m_renew;
    bool m_waiting = false;   // let go of its rows, which are not back yet
    bool m_busy = false;      // the reset under way is this watcher's own
    QList<QPointer<QLabel>> m_notices;
    QList<Selection> m_selections;
};

void install(QAbstractItemModel *model, const QString &connectionName, std::function<bool()> release,
             std::function<bool()> renew)
{
    if (!model)
        return;
    delete model->findChild<QObject *>(QLatin1String(watcherName), Qt::FindDirectChildrenOnly);
    new Watcher(model, connectionName, std::move(release), std::move(renew));
}

} // namespace

void watch(QSqlQueryModel *model, OnRenewal what, const QString &connectionName)
{
    // A table model lets go in its own way (clear() would forget its table).
    if (!model || qobject_cast<QSqlTableModel *>(model))
        return;
    struct Statement {
        QString sql;
        QVariantList values;
    };
    auto kept = std::make_shared<Statement>();
    auto release = [model, what, kept]() {
        const QSqlQuery &q = model->query();
        if (!q.isActive() && model->columnCount() == 0)
            return false;   // nothing read: nothing to let go of
        if (what == OnRenewal::Reload) {
            kept->sql = q.isActive() ? q.lastQuery() : QString();
            kept->values.clear();
            const int n = q.boundValues().size();
            for (int i = 0; i < n; ++i)
                kept->values << q.boundValue(i);
        }
        model->clear();
        return true;
    };
    auto renew = [model, what, kept, connectionName]() {
        if (what != OnRenewal::Reload || kept->sql.isEmpty())
            return false;
        QSqlQuery q(QSqlDatabase::database(connectionName, false));
        bool ok;
        if (kept->values.isEmpty()) {
            ok = q.exec(kept->sql);
        } else {
            ok = q.prepare(kept->sql);
            for (const QVariant &v : qAsConst(kept->values))
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        if (!ok)
            return false;
        model->setQuery(q);
        return !model->lastError().isValid();
    };
    install(model, connectionName, release, renew);
}

void watchWith(QAbstractItemModel *model, const QString &connectionName, const std::function<bool()> &release,
               const std::function<bool()> &renew)
{
    install(model, connectionName, release, renew);
}

QString droppedNotice()
{
    return QStringLiteral("与服务器的连接曾断开，已重新连接：这里原来显示的数据已清除，请重新查询。");
}

} // namespace SessionModels

#include "foundation/sessionmodels.h"

#include "connection/dbsession.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlQueryModel>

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
// its session is closed, and then its views say that the rows are gone.
class Watcher : public QObject
{
public:
    Watcher(QSqlQueryModel *model, const QString &connectionName)
        : QObject(model), m_model(model), m_connection(connectionName)
    {
        setObjectName(QLatin1String(watcherName));
        DbSessionEvents *events = DbSessionEvents::instance();
        connect(events, &DbSessionEvents::releasing, this, [this](const QString &name) { onReleasing(name); });
        connect(events, &DbSessionEvents::renewed, this, [this](const QString &name, bool) { onRenewed(name); });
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
        if (!m_model->query().isActive() && m_model->columnCount() == 0)
            return;   // nothing read: nothing to let go of
        m_busy = true;
        m_model->clear();
        m_busy = false;
        m_waiting = true;
    }

    void onRenewed(const QString &name)
    {
        if (name == m_connection && m_waiting)
            showNotices();
    }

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

    QSqlQueryModel *m_model;
    QString m_connection;
    bool m_waiting = false;   // let go of its rows, which its owner has not read again yet
    bool m_busy = false;      // the reset under way is this watcher's own
    QList<QPointer<QLabel>> m_notices;
};

} // namespace

void watch(QSqlQueryModel *model, const QString &connectionName)
{
    if (!model)
        return;
    delete model->findChild<QObject *>(QLatin1String(watcherName), Qt::FindDirectChildrenOnly);
    new Watcher(model, connectionName);
}

QString droppedNotice()
{
    return QStringLiteral("与服务器的连接曾断开，已重新连接：这里原来显示的数据已清除，请重新查询。");
}

} // namespace SessionModels

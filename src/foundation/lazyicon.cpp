/*
 * Wraps an image file in a QIcon whose engine reads the file only when the icon is first painted,
 * sized or asked for pixmaps or sizes. Each of those requests goes through icon(), which builds
 * the real QIcon once and keeps it in the engine. clone() copies only the file name, so a copy
 * reads the file again on its own first use.
 */
#include "foundation/lazyicon.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>

namespace {

class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(const QString &fileName) : m_fileName(fileName) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QIconEngine *clone() const override { return new LazyIconEngine(m_fileName); }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    void virtual_hook(int id, void *data) override
    {
        switch (id) {
        case QIconEngine::AvailableSizesHook: {
            auto &arg = *static_cast<QIconEngine::AvailableSizesArgument *>(data);
            arg.sizes = icon().availableSizes(arg.mode, arg.state);
            break;
        }
        case QIconEngine::IsNullHook:
            // Whether there is an image, without reading it.
            *static_cast<bool *>(data) = m_loaded ? m_icon.isNull() : !QFile::exists(m_fileName);
            break;
        default:
            // Any other hook gets the base engine's answer, which knows nothing of the file.
            QIconEngine::virtual_hook(id, data);
        }
    }

private:
    // The first call reads the file, and later calls return the kept icon. If the file is missing
    // or unreadable, the kept icon is null and the file is not read again.
    const QIcon &icon()
    {
        if (!m_loaded) {
            m_icon = QIcon(m_fileName);
            m_loaded = true;
        }
        return m_icon;
    }

    QString m_fileName;
    QIcon m_icon;
    bool m_loaded = false;
};

} // namespace

QIcon lazyIcon(const QString &fileName)
{
    return QIcon(new LazyIconEngine(fileName));
}

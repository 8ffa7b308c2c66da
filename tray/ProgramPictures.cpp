/*
 * Turns SVG resources into icons that are rendered on demand. load() tests the resource and gives
 * a QIcon an SvgIconEngine; painting the icon goes through paint() to pixmap(), which renders a
 * size once and then serves it from the engine's own cache.
 */
#include "ProgramPictures.h"

#include "ImageList.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

// Draws the picture at the size a panel, title bar or button asks for, when
// it first asks, so no size is a blurred scaling of another and start-up
// renders nothing it does not show.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &resource) : m_resource(resource) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // Width in the upper 32 bits, height in the lower, so 16x32 and 32x16 get different keys.
        // The mode is left out because only the normal picture is cached.
        const qint64 key = (qint64(size.width()) << 32) | qint64(size.height());
        auto found = m_cache.constFind(key);
        if (found == m_cache.constEnd()) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, which would show wherever the SVG draws
            // nothing.
            image.fill(Qt::transparent);
            QSvgRenderer renderer(m_resource);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            found = m_cache.insert(key, QPixmap::fromImage(image));
        }
        // Made from the cached normal picture on each request, so it follows the style in use at
        // that moment.
        if (mode == QIcon::Disabled && QApplication::style()) {
            QStyleOption option;
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, *found, &option);
        }
        return *found;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64, 128})
            sizes.append(QSize(side, side));
        return sizes;
    }

    // The copy takes the rendered sizes along; QHash shares them until one side adds another.
    QIconEngine *clone() const override { return new SvgIconEngine(*this); }

private:
    QString m_resource;
    QHash<qint64, QPixmap> m_cache;
};

} // namespace

namespace ProgramPictures {

QIcon load(const QString &resource)
{
    if (!QSvgRenderer(resource).isValid())
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(resource));
}

QIcon programIcon()
{
    return load(QStringLiteral(":/vellumnote.svg"));
}

QIcon padlockIcon()
{
    return load(QStringLiteral(":/padlock.svg"));
}

void addTo(TImageList &list)
{
    // The positions agree with Index only if the list was empty before.
    list.add(programIcon());
    list.add(padlockIcon());
}

} // namespace ProgramPictures

#include "ToolbarIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A sheet with its top right corner cut off by 4 units: for QRectF(3.5, 1.5, 10, 13) the cut runs
// from (9.5, 1.5) to (13.5, 5.5). The outline uses the caller's pen, but the brush is left white,
// so a caller must set its own fill after this call.
void page(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(path);
}

// Lines stand 3 units apart: top 4.5 and count 4 give 4.5, 7.5, 10.5 and 13.5.
void textLines(QPainter &p, qreal left, qreal right, qreal top, int count)
{
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * 3), QPointF(right, top + i * 3));
}

// Each glyph starts with the dark outline pen and no brush, on a 16 by 16
// pixel square.
struct Glyph
{
    const char *name;
    void (*draw)(QPainter &p);
};

const Glyph Glyphs[] = {
    {"new", [](QPainter &p) { page(p, QRectF(3.5, 1.5, 10, 13)); }},
    {"open",
     [](QPainter &p) {
         p.setBrush(QColor(240, 200, 80));
         p.drawRect(QRectF(1.5, 4.5, 13, 9));
         p.drawRect(QRectF(1.5, 2.5, 5, 2));
     }},
    {"save",
     [](QPainter &p) {
         p.setBrush(QColor(60, 90, 170));
         p.drawRect(QRectF(1.5, 1.5, 13, 13));
         p.setBrush(Qt::white);
         p.drawRect(QRectF(4.5, 1.5, 7, 5));
         p.drawRect(QRectF(3.5, 9.5, 9, 5));
     }},
    {"close",
     [](QPainter &p) {
         page(p, QRectF(2.5, 1.5, 10, 13));
         p.setPen(QPen(QColor(190, 30, 30), 2));
         p.drawLine(QPointF(8, 8), QPointF(14, 14));
         p.drawLine(QPointF(14, 8), QPointF(8, 14));
     }},
    {"undo",
     [](QPainter &p) {
         p.setPen(QPen(QColor(30, 90, 160), 2));
         QPainterPath arc;
         arc.moveTo(4, 7);
         arc.cubicTo(8, 2, 15, 5, 13, 12);
         p.drawPath(arc);
         p.setBrush(QColor(30, 90, 160));
         p.drawPolygon(QPolygonF({QPointF(1, 7), QPointF(7, 4), QPointF(6, 10)}));
     }},
    {"cut",
     [](QPainter &p) {
         p.drawLine(QPointF(5, 1), QPointF(10, 10));
         p.drawLine(QPointF(11, 1), QPointF(6, 10));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(2.5, 10.5, 4, 4));
         p.drawEllipse(QRectF(9.5, 10.5, 4, 4));
     }},
    {"copy",
     [](QPainter &p) {
         page(p, QRectF(1.5, 1.5, 8, 10));
         page(p, QRectF(6.5, 4.5, 8, 10));
     }},
    {"paste",
     [](QPainter &p) {
         p.setBrush(QColor(190, 140, 80));
         p.drawRect(QRectF(2.5, 2.5, 10, 12));
         p.setBrush(QColor(200, 200, 200));
         p.drawRect(QRectF(5.5, 1.5, 4, 3));
         page(p, QRectF(6.5, 6.5, 8, 8));
     }},
    {"replace",
     [](QPainter &p) {
         p.setBrush(QColor(220, 235, 250));
         p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
         p.setPen(QPen(QColor(40, 40, 40), 2.5));
         p.drawLine(QPointF(9, 9), QPointF(14.5, 14.5));
     }},
    {"goto",
     [](QPainter &p) {
         page(p, QRectF(1.5, 1.5, 10, 13));
         textLines(p, 3.5, 9.5, 4.5, 4);
         p.setPen(QPen(QColor(30, 120, 30), 2));
         p.drawLine(QPointF(8, 10), QPointF(15, 10));
         p.drawLine(QPointF(12, 7), QPointF(15, 10));
         p.drawLine(QPointF(12, 13), QPointF(15, 10));
     }},
    // A bold capital A with serifs, drawn as a shape: no picture needs a
    // font, so the first paint of the toolbar loads none of its own.
    {"font",
     [](QPainter &p) {
         QPainterPath letter;
         letter.setFillRule(Qt::OddEvenFill);
         letter.addPolygon(
             QPolygonF({QPointF(6.6, 1), QPointF(9.4, 1), QPointF(13.6, 14), QPointF(15, 14),
                        QPointF(15, 15.5), QPointF(10, 15.5), QPointF(10, 14), QPointF(11, 14),
                        QPointF(10.2, 11.4), QPointF(5.8, 11.4), QPointF(5, 14), QPointF(6, 14),
                        QPointF(6, 15.5), QPointF(1, 15.5), QPointF(1, 14), QPointF(2.4, 14)}));
         letter.closeSubpath();
         letter.addPolygon(QPolygonF({QPointF(6.4, 9.4), QPointF(9.6, 9.4), QPointF(8, 4.4)}));
         letter.closeSubpath();
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(40, 40, 40));
         p.drawPath(letter);
     }},
    {"print",
     [](QPainter &p) {
         page(p, QRectF(4.5, 1.5, 7, 6));
         p.setBrush(QColor(150, 150, 150));
         p.drawRect(QRectF(1.5, 6.5, 13, 6));
         page(p, QRectF(4.5, 10.5, 7, 4));
     }},
    {"help",
     [](QPainter &p) {
         p.setBrush(QColor(40, 90, 170));
         p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
         // A bold question mark: its hook, then its dot.
         p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         QPainterPath hook;
         hook.moveTo(5.6, 6.2);
         hook.cubicTo(5.6, 3.4, 10.4, 3.4, 10.4, 6.2);
         hook.cubicTo(10.4, 8, 8, 8.2, 8, 9.8);
         p.drawPath(hook);
         p.setPen(Qt::NoPen);
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(8, 12.4), 1.2, 1.2);
     }},
    // A calendar leaf with a small clock in front of it.
    {"datetime",
     [](QPainter &p) {
         p.setBrush(Qt::white);
         p.drawRect(QRectF(1.5, 2.5, 10, 10));
         p.setBrush(QColor(190, 30, 30));
         p.drawRect(QRectF(1.5, 2.5, 10, 3));
         p.setBrush(QColor(250, 240, 200));
         p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
         p.drawLine(QPointF(11.5, 11.5), QPointF(11.5, 9));
         p.drawLine(QPointF(11.5, 11.5), QPointF(13.5, 11.5));
     }},
};

void draw(QPainter &p, const QString &name)
{
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    for (const Glyph &glyph : Glyphs) {
        if (name == QLatin1String(glyph.name)) {
            glyph.draw(p);
            return;
        }
    }
}

// The glyph drawn 16 pixels square at `scale` (1 for ordinary screens, 2 for
// double-density ones).
QPixmap drawn(const QString &name, int scale)
{
    QPixmap pixmap(16 * scale, 16 * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, name);
    painter.end();
    return pixmap;
}

// The glyph at both scales, each drawn the first time a button asks for a
// size that needs it: on a screen of one density start-up draws one picture
// per button, not two. Everything else is the icon of the two pictures.
class ToolbarIconEngine : public QIconEngine
{
public:
    explicit ToolbarIconEngine(const QString &name) : m_name(name) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(size).pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // `size` is in device pixels, as Qt asks the engine.
        return icon(size, scale).pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        icon((QSizeF(rect.size()) * ratio).toSize(), ratio)
            .paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon(size).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon(QSize(32, 32)).availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new ToolbarIconEngine(*this); }

private:
    // The pictures a request of `size` device pixels at `scale` can use: the
    // double one only for a double-density screen or when the single one is
    // too small.
    const QIcon &icon(const QSize &size, qreal scale = 1.0)
    {
        if (m_scales == 0) {
            m_icon.addPixmap(drawn(m_name, 1));
            m_scales = 1;
        }
        if (m_scales == 1 && (scale > 1.0 || size.width() > 16 || size.height() > 16)) {
            m_icon.addPixmap(drawn(m_name, 2));
            m_scales = 2;
        }
        return m_icon;
    }

    QString m_name;
    QIcon m_icon;
    int m_scales = 0;
};

} // namespace

QIcon toolbarIcon(const QString &name)
{
    return QIcon(new ToolbarIconEngine(name));
}

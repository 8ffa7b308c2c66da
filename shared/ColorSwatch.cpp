#include "ColorSwatch.h"

#include "platform/ColorValue.h"

#include <QMouseEvent>
#include <QPainter>

ColorSwatch::ColorSwatch(QWidget *parent) : QWidget(parent)
{
    setFixedSize(27, 27);
    setCursor(Qt::PointingHandCursor);
}

void ColorSwatch::setColorValue(int value)
{
    m_value = value;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *)
{
    // The border is filled, not stroked: at a scale factor such as 1.5 the
    // swatch can start half-way into a screen pixel, and a one-pixel line
    // drawn on its edge then falls into the pixel outside it, which it does
    // not paint. A filled band one pixel wide always covers a screen pixel
    // of its own.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), ColorValue::toColor(m_value));
}

void ColorSwatch::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit pressed();
}

/*
 * Draws the stored colour and reports mouse presses, leaving any change of colour to
 * setColorValue().
 */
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
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(ColorValue::toColor(m_value));
    // The pen's outline reaches one pixel past the given size, so 26 by 26 covers the 27-pixel
    // square.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorSwatch::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit pressed();
}

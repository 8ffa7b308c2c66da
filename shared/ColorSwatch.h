#pragma once

#include <QWidget>

// A square filled with a colour on the toolbar; pressing any mouse button on
// it asks for a new colour.
class ColorSwatch : public QWidget
{
    Q_OBJECT

public:
    explicit ColorSwatch(QWidget *parent = nullptr);

    // The fill, as the settings file stores colours (see ColorValue).
    int colorValue() const { return m_value; }
    void setColorValue(int value);

signals:
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_value = 0;
};

#pragma once

// Tells when a top-level widget is on screen: its native window is exposed
// and the widget has painted once. Only Qt Widgets is needed, so the minimal
// reference program and the full program watch for the very same moment.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace vnbench {

class ShownProbe : public QObject
{
public:
    // `onShown` runs once, from the event loop, after the first paint of
    // `window` that happened while its native window was exposed. The probe
    // must not outlive `window`.
    ShownProbe(QWidget *window, std::function<void()> onShown)
        : m_window(window), m_onShown(std::move(onShown))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_fired) {
            // The paint itself is still to run: look again once it is done.
            QTimer::singleShot(0, this, [this] { check(); });
        }
        return false;
    }

private:
    void check()
    {
        const QWindow *handle = m_window->windowHandle();
        if (m_fired || !handle || !handle->isExposed())
            return;
        m_fired = true;
        m_onShown();
    }

    QWidget *m_window;
    std::function<void()> m_onShown;
    bool m_fired = false;
};

} // namespace vnbench

#include "WindowPlacement.h"

#include <algorithm>
#include <limits>

using namespace SettingsKeys;

namespace {

// Overlap of two spans, in 64 bits: stored values near the limits of int
// would overflow a sum in 32.
qint64 overlap(qint64 start, qint64 length, qint64 otherStart, qint64 otherLength)
{
    const qint64 end = std::min(start + length, otherStart + otherLength);
    return std::max<qint64>(0, end - std::max(start, otherStart));
}

qint64 overlapArea(qint64 left, qint64 top, qint64 width, qint64 height, const QRect &screen)
{
    return overlap(left, width, screen.left(), screen.width()) *
           overlap(top, height, screen.top(), screen.height());
}

// How far apart two spans are; 0 when they touch or overlap.
qint64 gap(qint64 start, qint64 length, qint64 otherStart, qint64 otherLength)
{
    return std::max<qint64>({0, otherStart - (start + length), start - (otherStart + otherLength)});
}

} // namespace

WindowPlacement WindowPlacement::read(const Settings &settings)
{
    WindowPlacement placement;
    placement.maximized = settings.get(WindowIsMaximized);
    placement.left = settings.get(WindowLeft);
    placement.top = settings.get(WindowTop);
    placement.width = settings.get(WindowWidth);
    placement.height = settings.get(WindowHeight);
    return placement;
}

void WindowPlacement::write(Settings &settings) const
{
    settings.set(WindowIsMaximized, maximized);
    settings.set(WindowLeft, left);
    settings.set(WindowTop, top);
    settings.set(WindowWidth, width);
    settings.set(WindowHeight, height);
}

QRect WindowPlacement::placedOn(const QList<QRect> &givenScreens, const QMargins &frame) const
{
    // Worked out for the outer bounds, frame included, in 64 bits.
    const qint64 frameWidth = std::max(0, frame.left()) + std::max(0, frame.right());
    const qint64 frameHeight = std::max(0, frame.top()) + std::max(0, frame.bottom());
    QList<QRect> screens;
    for (const QRect &screen : givenScreens) {
        if (screen.width() > 0 && screen.height() > 0)
            screens << screen;
    }
    // A width or height below one pixel is one pixel; the window's own
    // minimum size takes it from there.
    const qint64 wantedWidth = std::max(1, width) + frameWidth;
    const qint64 wantedHeight = std::max(1, height) + frameHeight;
    if (screens.isEmpty()) {
        // Nothing to measure against (no screen reported yet): the defaults,
        // which fit any screen the program was ever meant for.
        return QRect(WindowLeft.defaultValue, WindowTop.defaultValue, WindowWidth.defaultValue,
                     WindowHeight.defaultValue);
    }

    // The screen that holds most of the window or, when none holds any of
    // it, the nearest one (the primary one first among equals).
    QRect target = screens.constFirst();
    qint64 largest = 0;
    qint64 nearest = std::numeric_limits<qint64>::max();
    for (const QRect &screen : std::as_const(screens)) {
        const qint64 area = overlapArea(left, top, wantedWidth, wantedHeight, screen);
        const qint64 distance = gap(left, wantedWidth, screen.left(), screen.width()) +
                                gap(top, wantedHeight, screen.top(), screen.height());
        if (area > largest || (largest == 0 && area == 0 && distance < nearest)) {
            largest = area;
            nearest = distance;
            target = screen;
        }
    }
    // A frame as large as the screen still leaves the window a pixel.
    const qint64 shownWidth =
        std::min<qint64>(wantedWidth, std::max<qint64>(target.width(), frameWidth + 1));
    const qint64 shownHeight =
        std::min<qint64>(wantedHeight, std::max<qint64>(target.height(), frameHeight + 1));
    const bool shrunk = shownWidth < wantedWidth || shownHeight < wantedHeight;

    // Enough of the title bar on some screen to take hold of: its whole
    // height below that screen's top and above its bottom, and a stretch of
    // its width (all of it, for a narrow window).
    const qint64 reach = std::min<qint64>(TitleBarReach, shownWidth);
    const bool titleBarReachable =
        std::any_of(screens.cbegin(), screens.cend(), [&](const QRect &screen) {
            return top >= screen.top() &&
                   qint64(top) + TitleBarHeight <= qint64(screen.top()) + screen.height() &&
                   overlap(left, shownWidth, screen.left(), screen.width()) >= reach;
        });
    const auto inside = [&](qint64 outerLeft, qint64 outerTop) {
        return QRect(int(outerLeft), int(outerTop), int(shownWidth - frameWidth),
                     int(shownHeight - frameHeight));
    };
    if (titleBarReachable && !shrunk)
        return inside(left, top);

    // Moved the shortest way onto the target screen, whole: also a window
    // that had to be made smaller, whose stored place was meant for its
    // stored size.
    const qint64 shownLeft = std::clamp<qint64>(
        left, target.left(),
        std::max<qint64>(target.left(), qint64(target.left()) + target.width() - shownWidth));
    const qint64 shownTop = std::clamp<qint64>(
        top, target.top(),
        std::max<qint64>(target.top(), qint64(target.top()) + target.height() - shownHeight));
    return inside(shownLeft, shownTop);
}

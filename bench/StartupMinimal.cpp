// The reference for start-up: a Qt Widgets program that shows one empty main
// window. It prints the moment the window is on screen (shown_ns, on the
// monotonic clock) and ends.
//
// Built with VN_STARTUP_MENU_BAR, the window has a menu bar with one menu:
// the least a window that shows any text pays, as its first text waits for
// the system's font configuration and Qt's list of the fonts, which the empty
// window never reads.

#include "BenchReport.h"
#include "ShownProbe.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    vnbench::report("main_ns", vnbench::monotonicNs());
    QApplication app(argc, argv);
    vnbench::report("app_ns", vnbench::monotonicNs());
    QMainWindow window;
    // The size the editor's window has with no stored placement, so both
    // programs fill the same area.
    window.resize(670, 500);
#ifdef VN_STARTUP_MENU_BAR
    window.menuBar()->addMenu(QStringLiteral("&File"));
#endif
    vnbench::ShownProbe probe(&window, [] {
        vnbench::report("shown_ns", vnbench::monotonicNs());
        vnbench::report("peak_kib", vnbench::peakRssKib());
        QCoreApplication::exit(0);
    });
    window.show();
    vnbench::report("show_ns", vnbench::monotonicNs());
    return app.exec();
}

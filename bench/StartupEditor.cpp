// Start-up of the first copy of the editor with no file, step by step as
// app/main.cpp does it: settings, the instance lock, the fonts read on a
// thread of their own, the main window with its start-up, listening for
// second copies, Show. It prints the moment the window is on screen (shown_ns,
// on the monotonic clock) and ends.

#include "BenchReport.h"
#include "ShownProbe.h"

#include "app/Mainform2.h"
#include "platform/FontWarmUp.h"
#include "platform/InstanceLock.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Phase marks, to tell where the time goes: entry of main (after the
    // dynamic loader), the application object, the lock, the window built.
    vnbench::report("main_ns", vnbench::monotonicNs());
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    vnbench::report("app_ns", vnbench::monotonicNs());
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    Settings settings;
    settings.set(SettingsKeys::HandOffFile, QString());
    const QString runtimeFolder = instanceRuntimeFolder();
    InstanceLock lock(runtimeFolder);
    if (!lock.tryAcquire()) {
        // Another copy runs in this environment: this would be a second
        // copy's start-up, not the one measured here.
        std::fprintf(stderr, "the instance lock is held by another process\n");
        return 1;
    }

    vnbench::report("lock_ns", vnbench::monotonicNs());

    const FontWarmUp fonts;
    TfrmMain frmMain{QString()};
    vnbench::report("window_ns", vnbench::monotonicNs());
    frmMain.listenForOpenRequests(runtimeFolder);
    vnbench::ShownProbe probe(&frmMain, [] {
        vnbench::report("shown_ns", vnbench::monotonicNs());
        vnbench::report("peak_kib", vnbench::peakRssKib());
        QCoreApplication::exit(0);
    });
    frmMain.Show();
    vnbench::report("show_ns", vnbench::monotonicNs());
    const int result = app.exec();
    lock.release();
    return result;
}

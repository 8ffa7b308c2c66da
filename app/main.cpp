#include "AppInfo.h"
#include "Mainform2.h"
#include "Settings.h"
#include "platform/ErrorReport.h"
#include "platform/InstanceLock.h"
#include "platform/OpenRequestChannel.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QFile>

#include <csignal>

namespace {

const QString NoMainWindowMessage = QStringLiteral(
    "An error has occured in Vellumnote.  Close all Vellumnote windows and then try opening "
    "your file again.");

} // namespace

int main(int argc, char *argv[])
{
    // A save that runs into the file-size limit must fail like a full disk,
    // with a message, instead of killing the program and its unsaved text.
    std::signal(SIGXFSZ, SIG_IGN);

    // The first argument is the file to open, taken before Qt looks at the
    // command line so that no file name is mistaken for a Qt option.
    const QString fileArgument = argc > 1 ? QFile::decodeName(argv[1]) : QString();

    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    // Every copy empties the hand-off slot before it looks for another copy.
    Settings settings;
    settings.writeString(SettingsKeys::HandOffFile, QString());

    const QString runtimeFolder = instanceRuntimeFolder();
    InstanceLock lock(runtimeFolder);
    if (!lock.tryAcquire()) {
        OpenRequestClient client;
        if (!client.findMainWindow(runtimeFolder)) {
            uiServices().messageBox(nullptr, NoMainWindowMessage, QStringLiteral("Error"),
                                    UiServices::Ok, UiServices::Stop);
            return 0;
        }
        if (!fileArgument.isEmpty()) {
            settings.writeString(SettingsKeys::HandOffFile, fileArgument);
            client.postOpenRequest();
            return 0;
        }
        // No file: this copy runs as a further, independent instance.
    }

    try {
        TfrmMain frmMain(fileArgument);
        if (lock.isHeld())
            frmMain.ListenForOpenRequests(runtimeFolder);
        frmMain.Show();
        app.exec();
    } catch (const std::exception &error) {
        ShowErrorReport(nullptr, QString::fromUtf8(error.what()));
    }
    lock.release();
    return 0;
}

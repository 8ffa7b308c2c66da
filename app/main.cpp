#include "Mainform2.h"
#include "platform/AbsolutePath.h"
#include "platform/EndSignals.h"
#include "platform/ErrorReport.h"
#include "platform/FontWarmUp.h"
#include "platform/InstanceLock.h"
#include "platform/NativePath.h"
#include "platform/OpenRequestChannel.h"
#include "platform/UiServices.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

const QString NoMainWindowMessage = QStringLiteral(
    "An error has occured in Vellumnote.  Close all Vellumnote windows and then try opening "
    "your file again.");

// How long a copy that finds the lock held keeps looking for the running
// copy's window: the first copy listens right after it takes the lock, but on
// a busy machine with many copies starting at once that can take a moment.
constexpr int FindRunningCopyMs = 8000;
constexpr int RetryEveryMs = 50;

// A session manager restarts the program as "program -session <id>" (Qt may
// add "-name <name>"): how many arguments after the program's name are that
// restart's, and no file's (0 on any other start).
int sessionArgumentCount(int argc, char *argv[])
{
    if (argc < 3 || std::strcmp(argv[1], "-session") != 0)
        return 0;
    return argc >= 5 && std::strcmp(argv[3], "-name") == 0 ? 4 : 2;
}

// Every file named on the command line from argument `first` on, made
// absolute against the folder the program was started in. Qt never sees
// these arguments, so no file name is mistaken for one of its options
// ("-reverse", "-platform", "-stylesheet", ...). The arguments are the
// names' own bytes, kept whole whether or not they are UTF-8.
QStringList fileArguments(int argc, char *argv[], int first)
{
    QStringList files;
    for (int i = first; i < argc; ++i) {
        const QString path = absoluteFilePath(pathFromNative(argv[i]));
        if (!path.isEmpty())
            files << path;
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    // A save that runs into the file-size limit must fail like a full disk,
    // with a message, instead of killing the program and its unsaved text.
    std::signal(SIGXFSZ, SIG_IGN);

    const int sessionArguments = sessionArgumentCount(argc, argv);
    const QStringList files = fileArguments(argc, argv, 1 + sessionArguments);
    // Taken before Qt reads and clears it: a copy that hands its files over
    // passes it on, so the running copy's window may come to the front.
    const QString activationToken = OpenRequestClient::startupActivationToken();

    // Qt is given the program's name and the session manager's session, if
    // any, and nothing else.
    std::vector<char *> qtArguments{argv[0]};
    if (sessionArguments > 0)
        qtArguments.insert(qtArguments.end(), {argv[1], argv[2]});
    int qtArgumentCount = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgumentCount, qtArguments.data());
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    // Every copy empties the hand-off slot before it looks for another copy.
    Settings settings;
    settings.set(SettingsKeys::HandOffFile, QString());

    const QString runtimeFolder = instanceRuntimeFolder();
    InstanceLock lock(runtimeFolder);
    OpenRequestServer openRequests;
    // Ended by the desktop, systemd or `kill`: the unsaved text goes into the
    // recovery files, then the program ends at once with status 0, leaving
    // whatever command or question was under way as it was: nothing is saved
    // over the user's files and the settings file is not touched. The kernel
    // gives the locks back. Watched from the moment this copy is the one that
    // shows a window (before other copies can find it), not only once the
    // window is built, which can take a while on a busy machine: a signal
    // that comes meanwhile waits in the watch's pipe until the event loop
    // runs, and then ends the program the same way. A copy that only hands
    // its files over never watches: it runs no event loop to end by.
    std::optional<EndSignals> endSignals;
    // Either this copy takes the lock and becomes the first copy, or another
    // copy holds it and answers; a copy that holds the lock but does not
    // answer yet is still starting, or already ending (and then the lock
    // comes free).
    const QDeadlineTimer deadline(FindRunningCopyMs);
    for (;;) {
        if (lock.tryAcquire()) {
            endSignals.emplace();
            // Listening before the window is built: copies started right
            // after this one find it at once, and their requests wait in the
            // socket until the window handles them.
            openRequests.listen(runtimeFolder);
            break;
        }
        OpenRequestClient client;
        if (client.findMainWindow(runtimeFolder, RetryEveryMs)) {
            if (files.isEmpty())
                break; // No file: this copy runs as a further, independent instance.
            // The slot still gets the path, for whatever reads it there; the
            // request itself carries every file.
            settings.set(SettingsKeys::HandOffFile, files.constFirst());
            if (client.postOpenRequest(files, activationToken))
                return 0;
        }
        if (deadline.hasExpired()) {
            uiServices().messageBox(nullptr, NoMainWindowMessage, QStringLiteral("Error"),
                                    UiServices::Ok, UiServices::Stop);
            return 0;
        }
        QThread::msleep(RetryEveryMs);
    }

    if (!endSignals)
        endSignals.emplace();
    // This copy shows a window: the system's fonts are read meanwhile.
    const FontWarmUp fonts;
    try {
        TfrmMain frmMain(files, settings);
        if (lock.isHeld())
            frmMain.answerOpenRequests(&openRequests);
        QObject::connect(&*endSignals, &EndSignals::endRequested, &frmMain, [&frmMain, &lock] {
            try {
                frmMain.keepUnsavedText();
            } catch (const std::exception &error) {
                logErrorDetail(error);
            }
            lock.release();
            std::fflush(nullptr);
            ::_exit(0);
        });
        frmMain.Show();
        // Unsaved text left by copies that ended without Exit, offered once
        // the window is on screen, and not at once: the user may be typing
        // into the new window already, and a question there would take the
        // first keys (it waits for the typing to stop, too).
        QTimer::singleShot(TypingPauseMs, &frmMain, [&frmMain] {
            runCommand(&frmMain, [&frmMain] { frmMain.offerRecovery(); });
        });
        app.exec();
    } catch (const std::exception &error) {
        showErrorReport(nullptr, QString::fromUtf8(error.what()));
    }
    lock.release();
    return 0;
}

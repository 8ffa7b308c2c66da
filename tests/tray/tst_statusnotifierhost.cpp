// The program under a StatusNotifierItem tray, as KDE, GNOME with AppIndicator
// and the Wayland bars show it: a private X server (Xvfb), a session bus of
// the test's own and a real host on it (gtk-sni-tray-standalone, which also
// runs the watcher). The host's side of a click is driven over the bus as the
// host sends it: Activate on the item, Event "clicked" on its exported menu.

#include "support/DesktopSession.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

using vntest::DesktopSession;
constexpr int StartTimeoutMs = DesktopSession::StartTimeoutMs;

// Polls with the long start-up timeout unless told otherwise, so most waits below pass just a
// condition.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = StartTimeoutMs)
{
    // The qualified name matters: a bare waitUntil would find this wrapper itself and recurse
    // without end.
    return vntest::waitUntil(condition, timeoutMs);
}
const QString MainWindowTitle = QStringLiteral("Vellumnote v2.2");
const QString UnlockDialogTitle = QStringLiteral("MinLock Password");
// The MinLock button's column on the toolbar: 25 pixels wide, its left edge
// 576 pixels into the window.
constexpr int MinLockButtonCentre = 576 + 12;

// What a window manager's close button sends: WM_DELETE_WINDOW.
bool sendCloseRequest(const QString &display, quint32 window)
{
    // xcb_connect returns a connection object even when it fails, so the error is asked for
    // separately and the object still has to be disconnected.
    xcb_connection_t *connection = xcb_connect(qPrintable(display), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // The 0 for only_if_exists makes the server create a name it does not know yet. The reply
    // belongs to the caller and is freed here; a failed request gives XCB_ATOM_NONE.
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 declares the payload as 32-bit words, matching the data32 fields filled in below.
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so the request has reached the server before the connection
    // goes.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    // A null error means the server accepted the event. A window that no longer exists yields an
    // error, and so false.
    const bool sent = !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

} // namespace

// Qt Test runs initTestCase first and then the tests in the order they are declared. Both tests
// share one session with its bus, display and host, and each starts the program afresh through
// startProgram. Most checks poll, because the program, the host and the X server work at their own
// pace.
class StatusNotifierHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickAndExportedMenuBringTheProgramBack();
    void secondCopysStartupIdActivatesTheWindow();

private:
    // The environment of the program and its second copies: folders of its
    // own, so no settings file and no other copy to hand over to.
    QProcessEnvironment programEnvironment() const;
    bool startProgram();
    QString xdotool(const QStringList &arguments)
    {
        return m_session.run(QStringLiteral("xdotool"), arguments);
    }
    // The program's windows on the screen with the given title.
    QStringList shownWindows(const QString &title);
    QRect windowGeometry(const QString &window);
    // The id of the item labelled `label` in the menu the program exports.
    QString menuItemId(const QString &label);
    // Calls a method of the program's item or menu, as the host does.
    QString callItem(const QString &path, const QString &method, const QStringList &arguments)
    {
        // The item is looked up by process id on each call, so it is that of the program now
        // running. Callers first wait until itemOf returns something, since registration happens
        // some time after the start.
        return m_session.call(m_session.itemOf(m_program.process->processId()), path, method,
                              arguments);
    }

    vntest::DesktopSession m_session;
    // Declared after m_session and so destroyed before it, while the session still exists.
    vntest::Helper m_program;
};

// The paths are the same on each call: a second copy gets the folders of the running one, and
// whatever the first test leaves in them is there for the second.
QProcessEnvironment StatusNotifierHost::programEnvironment() const
{
    QProcessEnvironment environment = m_session.environment();
    const QList<std::pair<QString, QString>> folders = {
        {QStringLiteral("HOME"), QStringLiteral("home")},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("config")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")},
        {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")},
    };
    for (const auto &[variable, folder] : folders) {
        const QString path = m_session.dir.filePath(QStringLiteral("program/") + folder);
        QDir().mkpath(path);
        environment.insert(variable, path);
    }
    // The XDG base directory specification wants the runtime folder open to its owner alone (mode
    // 0700), while mkpath leaves the mode to the umask.
    QFile::setPermissions(m_session.dir.filePath(QStringLiteral("program/runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

bool StatusNotifierHost::startProgram()
{
    // A test that failed halfway may have left its program running. It is stopped before its
    // QProcess is replaced, or the new start would meet an older copy using the same folders.
    m_program.stop();
    m_program.process = std::make_unique<QProcess>();
    m_program.process->setProcessEnvironment(programEnvironment());
    m_program.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.process->setStandardOutputFile(QProcess::nullDevice());
    m_program.process->start(QStringLiteral(VN_PROGRAM_PATH), QStringList());
    // True means only that the executable was launched; the tests wait for the window and the tray
    // item themselves.
    return m_program.process->waitForStarted(StartTimeoutMs);
}

// Reads the layout anew and returns the id of the first item with exactly this label, underscore
// included, or an empty string. From "(2, {'label': <'_Exit'>}" the label "_Exit" gives "2".
QString StatusNotifierHost::menuItemId(const QString &label)
{
    // The arguments ask for the tree below the root item 0, to any depth (-1), with all properties
    // (an empty list of names).
    const QString layout =
        callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                 {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    // [^}]* cannot run past the end of a property dictionary, so an id is paired with the label of
    // its own item. Items without a label do not match.
    QRegularExpressionMatchIterator items =
        QRegularExpression(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"))
            .globalMatch(layout);
    while (items.hasNext()) {
        const QRegularExpressionMatch item = items.next();
        if (item.captured(2) == label)
            return item.captured(1);
    }
    return {};
}

QStringList StatusNotifierHost::shownWindows(const QString &title)
{
    QStringList shown;
    // Without SkipEmptyParts, empty output would split into one empty id instead of none.
    const QStringList ids =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(m_program.process->processId())})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        if (xdotool({QStringLiteral("getwindowname"), id}) == title)
            shown << id;
    }
    return shown;
}

// Fills the rectangle from lines such as "X=40" and "WIDTH=800", which give left 40 and right 839.
// moveLeft and moveTop keep the size, so the order of the lines does not matter. Other lines are
// ignored, and with no usable line the rectangle stays null.
QRect StatusNotifierHost::windowGeometry(const QString &window)
{
    QRect geometry;
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split('\n');
    for (const QString &line : lines) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            geometry.moveLeft(value);
        else if (line.startsWith(QLatin1String("Y=")))
            geometry.moveTop(value);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            geometry.setWidth(value);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            geometry.setHeight(value);
    }
    return geometry;
}

void StatusNotifierHost::initTestCase()
{
    QStringList missing;
    for (const QString &tool :
         {QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon"), QStringLiteral("gdbus"),
          QStringLiteral("gtk-sni-tray-standalone"), QStringLiteral("xdotool")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    // A skip in initTestCase keeps the tests from running at all, so the list names every missing
    // tool at once.
    if (!missing.isEmpty())
        QSKIP(
            qPrintable("needs " + missing.join(", ") + " (scripts/setup-debian.sh installs them)"));
    QVERIFY(m_session.dir.isValid());
    QVERIFY2(m_session.startBus(),
             qPrintable("dbus-daemon did not start: " + m_session.log(QStringLiteral("bus.log"))));
    QVERIFY2(m_session.startDisplay(), "Xvfb did not start");
    QVERIFY2(
        m_session.startStatusNotifierHost(),
        qPrintable("the tray host did not register: " + m_session.log(QStringLiteral("host.log"))));
}

void StatusNotifierHost::clickAndExportedMenuBringTheProgramBack()
{
    QVERIFY2(startProgram(), "the program did not start");
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle).size() == 1; }),
             "the main window never appeared");
    // The id is kept because the later checks compare with it: the very same window must come
    // back, and no second one beside it.
    const QString main = shownWindows(MainWindowTitle).constFirst();
    QVERIFY2(waitUntil([&] { return !m_session.itemOf(m_program.process->processId()).isEmpty(); }),
             "the program's icon never registered with the watcher");

    // The item's menu is the tray menu, for the host to show.
    QCOMPARE(callItem(QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")}),
             QStringLiteral("(<objectpath '/MenuBar'>,)"));
    const QString layout =
        callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                 {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    QStringList labels;
    QHash<QString, QString> idOf;
    QRegularExpressionMatchIterator items =
        QRegularExpression(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"))
            .globalMatch(layout);
    while (items.hasNext()) {
        const QRegularExpressionMatch item = items.next();
        labels << item.captured(2);
        idOf.insert(item.captured(2), item.captured(1));
    }
    // The underscore is the menu protocol's mnemonic mark, where Qt writes an ampersand. The
    // comparison fixes the order too.
    QCOMPARE(labels, QStringList({"_Open Vellumnote", "_Exit"}));
    // Uses the ids read above, so they have to stay valid for the whole test. The last two
    // arguments are the event's data, a variant, and its timestamp.
    const auto clickMenuItem = [&](const QString &label) {
        return callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.Event"),
                        {idOf.value(label), QStringLiteral("clicked"), QStringLiteral("<0>"),
                         QStringLiteral("0")});
    };
    const auto activate = [&] {
        return callItem(QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                        {QStringLiteral("0"), QStringLiteral("0")});
    };
    const quint32 mainId = main.toUInt();

    // Closed, the window goes to the tray; a click on the item brings it back.
    QVERIFY(sendCloseRequest(m_session.display, mainId));
    // The window must be seen to go first; otherwise the next wait could be met by a window that
    // had not closed yet.
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }),
             "closing the window did not hide it");
    // gdbus prints "()" for a method that returns nothing, so an empty string means that no reply
    // came.
    QVERIFY(!activate().isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "a click on the item did not bring the window back");

    // So does "Open Vellumnote" in the host's menu.
    QVERIFY(sendCloseRequest(m_session.display, mainId));
    QVERIFY(waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }));
    QVERIFY(!clickMenuItem(QStringLiteral("_Open Vellumnote")).isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "\"Open Vellumnote\" in the item's menu did not bring the window back");

    // MinLock: the click on the item asks for the password, and the window
    // comes back only with it (none is set: the empty box unlocks).
    const QRect placed = windowGeometry(main);
    // The height of the button depends on the menu bar above the toolbar, so clicks climb the
    // column in steps of 8 until the window vanishes. For a window at 40,30 they fall at x 628 and
    // y 110, 102 and so on up to 38.
    bool locked = false;
    for (int down = 80; down >= 8 && !locked; down -= 8) {
        xdotool({QStringLiteral("mousemove"), QString::number(placed.x() + MinLockButtonCentre),
                 QString::number(placed.y() + down), QStringLiteral("click"), QStringLiteral("1")});
        // A miss is expected here, so each click gets 300 ms instead of the long timeout.
        locked = vntest::waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }, 300);
    }
    QVERIFY2(locked,
             "the window stayed on the screen after clicks down the MinLock button's column");
    QVERIFY(!activate().isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(UnlockDialogTitle).size() == 1; }),
             "a click on the locked program's item brought no unlock dialog");
    // The dialog alone may be up; the main window has to stay hidden until the password is given.
    QVERIFY(shownWindows(MainWindowTitle).isEmpty());
    // The focus is set explicitly, so that Return goes to the dialog.
    xdotool({QStringLiteral("windowfocus"), shownWindows(UnlockDialogTitle).constFirst(),
             QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "the window did not come back after unlocking");

    // "Exit" in the host's menu ends the program.
    QVERIFY(!clickMenuItem(QStringLiteral("_Exit")).isEmpty());
    // The exit status and code mean something only once the process has finished.
    QVERIFY2(m_program.process->waitForFinished(StartTimeoutMs),
             "the program did not end after Exit");
    QCOMPARE(m_program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.process->exitCode(), 0);
}

void StatusNotifierHost::secondCopysStartupIdActivatesTheWindow()
{
    QVERIFY2(startProgram(), "the program did not start");
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle).size() == 1; }),
             "the main window never appeared");
    const QString main = shownWindows(MainWindowTitle).constFirst();
    QVERIFY(waitUntil([&] { return !m_session.itemOf(m_program.process->processId()).isEmpty(); }));
    // The window is hidden first, so that its return can be put down to the second copy.
    QVERIFY(sendCloseRequest(m_session.display, main.toUInt()));
    QVERIFY(waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }));

    // What a window manager hears: requests to activate a window, sent to
    // the root window.
    xcb_connection_t *connection = xcb_connect(qPrintable(m_session.display), nullptr);
    // A failing QVERIFY returns from the function, so the guard does the disconnecting. It comes
    // before the error check because a failed connection needs it as well.
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    QVERIFY(!xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Messages to a window manager are sent to the root window for clients that selected
    // substructure events. Any number of clients may select the notify mask, whereas the redirect
    // mask is reserved for one.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // This has to be in place before the second copy starts: the server does not keep events for
    // clients that select them later.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const QByteArray activeWindowName = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, uint16_t(activeWindowName.size()),
                                              activeWindowName.constData()),
                              nullptr);
    QVERIFY(reply);
    const xcb_atom_t activeWindow = reply->atom;
    std::free(reply);
    xcb_flush(connection);

    // A launcher started the second copy with a startup id holding the time
    // of the user's click.
    const QString file = m_session.dir.filePath(QStringLiteral("launched.txt"));
    vntest::writeFile(file, "text\n");
    QProcess second;
    QProcessEnvironment environment = programEnvironment();
    // A token inherited from the desktop running the tests must not compete with the startup id
    // set next.
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    // By the startup notification convention the digits after "_TIME" are the X timestamp of the
    // launch, here 4242, the value expected in the request below.
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"),
                       QStringLiteral("launcher-12-host-Vellumnote22-0_TIME4242"));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VN_PROGRAM_PATH), {file});
    // The second copy has to end by itself with code 0, having passed its file on rather than
    // stayed open.
    QVERIFY(second.waitForFinished(StartTimeoutMs));
    QCOMPARE(second.exitCode(), 0);
    // shownWindows searches by the first program's process id, so a window of the second copy
    // would not count.
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "the hand-off did not bring the window back");

    QList<quint32> requests;
    // The result is not checked here: after a timeout the list is empty, and the comparison below
    // fails showing what did arrive.
    waitUntil(
        [&] {
            // Empties the queue on each poll. The notify mask also brings events about windows
            // being mapped or moved, which are freed and passed over.
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                // The top bit of response_type marks events sent by another client, so a client
                // message (33) arrives as 161 and the mask restores 33. The type is tested first,
                // as the other fields are valid only for client messages. In the payload, word 0
                // is the source, 1 for an ordinary application, and word 1 the timestamp.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    message->type == activeWindow && message->window == main.toUInt() &&
                    message->data.data32[0] == 1)
                    requests << message->data.data32[1];
                std::free(event);
            }
            return !requests.isEmpty();
        },
        3000);
    // Activated as of the user's click.
    QCOMPARE(requests, QList<quint32>{4242});

    // The id is looked up afresh, as this program is another process than the one in the first
    // test.
    QVERIFY(!callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.Event"),
                      {menuItemId(QStringLiteral("_Exit")), QStringLiteral("clicked"),
                       QStringLiteral("<0>"), QStringLiteral("0")})
                 .isEmpty());
    QVERIFY(m_program.process->waitForFinished(StartTimeoutMs));
}

VN_TEST_MAIN(StatusNotifierHost)
#include "tst_statusnotifierhost.moc"

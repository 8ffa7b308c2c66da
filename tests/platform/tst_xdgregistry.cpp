/*
 * Checks a registry-style interface whose keys end up in two desktop files: a desktop entry below
 * a data folder and mimeapps.list below a config folder. Most tests build a Folders, point an
 * XdgRegistry at it, write through RegisterTextFileType() or single keys, then compare the files
 * on disk and the values read back. runUninstallSteps() undoes a registration, so several tests
 * follow the files from their first state through registering to uninstalling. Expected file
 * contents are compared byte for byte, while Exec lines are decoded first. The data slots supply
 * the rows for the tests of the same name.
 */
#include "app/FileTypeRegistration.h"
#include "platform/XdgRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Relative to the data folder. Folders::entry() and the rows of unwritableLocationThrows_data()
// both build on it, so they name the same file.
const QString EntryFile = QStringLiteral("applications/vellumnote.desktop");

// A data and a config folder of a test's own.
struct Folders
{
    // The folder is deleted with its content when this object goes, so declare a Folders before
    // the registry that works in it. The data and config folders below it are not created here: a
    // test starts from an empty root.
    QTemporaryDir root;
    QString data() const { return root.path() + "/data"; }
    QString config() const { return root.path() + "/config"; }
    QString entry() const { return data() + '/' + EntryFile; }
    QString mimeApps() const { return config() + "/mimeapps.list"; }
    // Every file below the root, relative to it.
    QStringList files() const
    {
        QStringList found;
        // Hidden files are included so that a dot file left behind by a save shows up in a
        // comparison. Folders are not listed, so an empty one goes unnoticed.
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(root.path()).relativeFilePath(it.next());
        // The iterator gives no fixed order; sorting lets tests compare against a literal list.
        found.sort();
        return found;
    }
};

// The value of a key of the [Desktop Entry] group as it stands in the file;
// null when the key is missing.
QString entryKey(const QString &path, const QString &key)
{
    // Only '\n' splits the lines, so a stray '\r' would stay at the end of the value and fail the
    // comparison.
    const QStringList lines = QString::fromUtf8(vntest::readFile(path)).split('\n');
    bool inGroup = false;
    for (const QString &line : lines) {
        // Each group header sets the flag anew, so a key of the same name in a later group is not
        // picked up.
        if (line.startsWith('['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    // A key with nothing after its '=' comes back from mid() as empty but not null, so isNull() on
    // the result tells a missing key from a blank one.
    return {};
}

// Reads an Exec value back the way a launcher does: the string escapes are
// undone first, then the line is split into arguments, honouring double
// quotes and the backslash escapes allowed inside them, then "%%" becomes "%".
// The field code %F, standing for the files, comes back as "<file>". A line
// that breaks the quoting rules comes back as {"<invalid>"}.
QStringList execArguments(const QString &value)
{
    // First pass, the string escapes. A dollar sign inside quotes stands in the file as \\$,
    // becomes \$ here and $ in the second pass. A single backslash needs four in the file: four
    // become two here, and two become one below.
    QString line;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (value.at(i) == '\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            line += next == 's'   ? QChar(' ')
                    : next == 'n' ? QChar('\n')
                    : next == 't' ? QChar('\t')
                    : next == 'r' ? QChar('\r')
                                  : next;
        } else {
            line += value.at(i);
        }
    }

    const QStringList invalid{QStringLiteral("<invalid>")};
    // Characters that may not stand outside double quotes. Space and the double quote are in the
    // list too, but the loop handles them in earlier branches. A backslash outside quotes does
    // land here, so escapes count only inside quotes.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList rawArguments;
    QString current;
    // Tells an empty quoted argument from a run of spaces: a "" b gives three arguments, while a
    // and b with two spaces between them give two.
    bool started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == ' ') {
            if (started)
                rawArguments << current;
            current.clear();
            started = false;
        } else if (c == '"') {
            started = true;
            // The loop has no end condition: it leaves at the closing quote or returns when the
            // line runs out. On leaving, i stands on the closing quote and the outer loop steps
            // past it. Text touching the quotes joins the same argument, so a"b c"d is read as ab
            // cd.
            for (++i;; ++i) {
                if (i >= line.size())
                    return invalid;
                if (line.at(i) == '"')
                    break;
                if (line.at(i) == '\\') {
                    // Steps onto the escaped character, which is then added below without being
                    // taken for the closing quote. A backslash before anything but these four
                    // breaks the rules.
                    if (++i >= line.size() || !QStringLiteral("\"`$\\").contains(line.at(i)))
                        return invalid;
                }
                current += line.at(i);
            }
        } else if (reserved.contains(c)) {
            return invalid; // must have been quoted
        } else {
            current += c;
            started = true;
        }
    }
    // The last argument has no space behind it to push it out.
    if (started)
        rawArguments << current;

    QStringList arguments;
    // Third pass, the percent signs. It runs on arguments already split, so nothing it yields can
    // split them again.
    for (const QString &raw : rawArguments) {
        // Must match the whole argument. A single %f is not accepted by this reader and ends up as
        // invalid below.
        if (raw == QLatin1String("%F")) {
            arguments << QStringLiteral("<file>");
            continue;
        }
        QString argument;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw.at(i) != '%') {
                argument += raw.at(i);
                continue;
            }
            // Looks at the character after the percent sign: 100%% becomes 100%, while 100% at the
            // end of an argument or %f inside a path makes the line invalid.
            if (++i >= raw.size() || raw.at(i) != '%')
                return invalid; // a stray field code inside an argument
            argument += '%';
        }
        arguments << argument;
    }
    return arguments;
}

// What `xdg-mime query default text/plain` answers with these folders, as
// the desktop-neutral tool sees it.
QString queryTextDefault(const QString &xdgMime, const Folders &folders)
{
    // Starts from the real environment because xdg-mime is a shell script that needs PATH to find
    // its tools. The two folders are then redirected, and the variables that would make it ask a
    // particular desktop's own tool are taken out.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.data());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.config());
    for (const char *variable :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(variable));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                            QStringLiteral("text/plain")});
    // Waits up to a minute. The result is false as well when the process could not be started, so
    // that case gets the same text.
    if (!process.waitForFinished(60000))
        return QStringLiteral("<xdg-mime did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Writes the default value of a key, the one with an empty name, creating the key if needed. A
// failing QVERIFY returns from this helper alone, not from the test that called it.
void writeValue(Registry &registry, const QString &key, const QString &value)
{
    QVERIFY(registry.openKey(key, true));
    registry.writeString(QString(), value);
    registry.closeKey();
}

// The registry steps of the uninstaller, in its order.
void runUninstallSteps(Registry &registry)
{
    registry.setRootKey(Registry::RootKey::ClassesRoot);
    QVERIFY(registry.deleteKey("VellumnoteFile\\Shell\\Open\\Command"));
    QVERIFY(registry.deleteKey("VellumnoteFile\\Shell\\Open"));
    QVERIFY(registry.deleteKey("VellumnoteFile\\Shell"));
    // DefaultIcon is not deleted by name in the steps above, so this delete has to succeed with
    // that subkey still there and take it along.
    QVERIFY(registry.deleteKey("VellumnoteFile"));
    // Naming another file type for .txt is what gives up the text default: it has to take our
    // entry out of mimeapps.list.
    writeValue(registry, ".txt", "TextFile");
    QVERIFY(registry.openKey("TextFile", true));
    registry.writeString("", "Text Document");
    // Opened relative to the key that is open already, so these calls walk down to
    // TextFile\shell\open\command. The single closeKey() at the end leaves the whole chain, and
    // the next path starts at the root key again.
    QVERIFY(registry.openKey("shell", true));
    registry.writeString("", "open");
    QVERIFY(registry.openKey("open", true));
    registry.writeString("", "&Open");
    QVERIFY(registry.openKey("command", true));
    registry.writeString("", "c:\\windows\\NOTEPAD.EXE %1");
    registry.closeKey();
    writeValue(registry, "TextFile\\DefaultIcon", "C:\\WINDOWS\\NOTEPAD.EXE,0");
}

// Opens without creating, so that asking for a key does not bring it into being. The marker text
// keeps a missing key apart from a key whose value is empty.
QString readValue(Registry &registry, const QString &key)
{
    if (!registry.openKey(key, false))
        return QStringLiteral("<no such key>");
    const QString value = registry.readString(QString());
    registry.closeKey();
    return value;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself but fills
// the table for its namesake, which then runs once per row. The class has no members, so no state
// passes from one test to the next through it.
class TestXdgRegistry : public QObject
{
    Q_OBJECT

private slots:
    void registrationMakesUsTheTextDefault();
    void secondRegistrationChangesNothing();
    void execLineFromCommand_data();
    void execLineFromCommand();
    void otherMimeAppsLinesSurvive_data();
    void otherMimeAppsLinesSurvive();
    void txtDefaultReadsOursOnlyWhenLaunchable_data();
    void txtDefaultReadsOursOnlyWhenLaunchable();
    void deletingCommandKeyLeavesTheRest();
    void keysWithoutDesktopMeaning();
    void unwritableLocationThrows_data();
    void unwritableLocationThrows();
    void symlinkedMimeAppsStaysALink();
    void foldersFromEnvironment_data();
    void foldersFromEnvironment();
};

// Goes end to end with the real xdg-mime: registers, asks the tool, reads the keys back,
// uninstalls and asks again. It is skipped where the tool is not installed.
void TestXdgRegistry::registrationMakesUsTheTextDefault()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        QSKIP("xdg-mime is not installed");
    const QString program = QStringLiteral(VN_PROGRAM_PATH);
    // Stops here with the path in the message if there is no such program or it cannot be run.
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    Folders folders;
    // Without a default of its own, xdg-mime picks the entry that claims
    // text/plain with the highest preference: this one, never ours. So an
    // answer naming ours can only come from mimeapps.list.
    vntest::writeFile(folders.data() + "/applications/rival.desktop",
                      "[Desktop Entry]\nType=Application\nName=Rival\nExec=/bin/true %f\n"
                      "MimeType=text/plain;\nInitialPreference=99\n");

    XdgRegistry registry(folders.data(), folders.config());
    // Both files have to be complete on disk when this returns: xdg-mime and entryKey() read them
    // while the registry object is still alive.
    RegisterTextFileType(registry, program);

    QCOMPARE(queryTextDefault(xdgMime, folders), QStringLiteral("vellumnote.desktop"));
    QCOMPARE(entryKey(folders.entry(), "Type"), QStringLiteral("Application"));
    QCOMPARE(entryKey(folders.entry(), "Name"), QStringLiteral("Vellumnote"));
    QCOMPARE(entryKey(folders.entry(), "MimeType"), QStringLiteral("text/plain;"));
    QCOMPARE(entryKey(folders.entry(), "Terminal"), QStringLiteral("false"));
    QCOMPARE(entryKey(folders.entry(), "Categories"), QStringLiteral("Utility;TextEditor;"));
    QCOMPARE(entryKey(folders.entry(), "Comment"), QStringLiteral("Text Document"));
    QCOMPARE(entryKey(folders.entry(), "Icon"), QStringLiteral("vellumnote"));
    // Compared after decoding, so the test holds whether or not the build path contains characters
    // that need quoting.
    QCOMPARE(execArguments(entryKey(folders.entry(), "Exec")),
             QStringList({program, QStringLiteral("<file>")}));

    // Everything written reads back as written, the key paths in any case.
    QCOMPARE(readValue(registry, ".TXT"), QStringLiteral("VellumnoteFile"));
    QCOMPARE(readValue(registry, "vellumnotefile"), QStringLiteral("Text Document"));
    // The entry's own Icon key holds plain "vellumnote", as checked above, yet the registry value
    // must come back with the program path and the icon index.
    QCOMPARE(readValue(registry, "VellumnoteFile\\DefaultIcon"), program + ",0");
    QCOMPARE(readValue(registry, "VellumnoteFile\\Shell"), QStringLiteral("open"));
    QCOMPARE(readValue(registry, "VellumnoteFile\\shell\\OPEN"), QStringLiteral("&Open"));
    QCOMPARE(readValue(registry, "VellumnoteFile\\Shell\\Open\\Command"),
             '"' + program + "\" \"%1\"");

    runUninstallSteps(registry);
    // Without this line the test would carry on after a failed step in runUninstallSteps() and
    // report misleading follow-up errors.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!QFileInfo::exists(folders.entry()));
    // Asks merely that the answer is not ours. What it is instead depends on the entries that
    // xdg-mime still finds.
    QCOMPARE_NE(queryTextDefault(xdgMime, folders), QStringLiteral("vellumnote.desktop"));
    QCOMPARE_NE(readValue(registry, ".txt"), QStringLiteral("VellumnoteFile"));
    QCOMPARE(readValue(registry, "VellumnoteFile"), QStringLiteral("<no such key>"));
}

void TestXdgRegistry::secondRegistrationChangesNothing()
{
    Folders folders;
    XdgRegistry registry(folders.data(), folders.config());
    RegisterTextFileType(registry, "/opt/vn/Vellumnote22");
    const QByteArray entry = vntest::readFile(folders.entry());
    const QByteArray mimeApps = vntest::readFile(folders.mimeApps());
    // Without these two checks, a registration that wrote nothing could pass by comparing empty
    // with empty.
    QVERIFY(!entry.isEmpty());
    QVERIFY(!mimeApps.isEmpty());

    // A new object, so it has to recognise the existing registration from the files and cannot
    // lean on anything the first one remembers.
    XdgRegistry again(folders.data(), folders.config());
    RegisterTextFileType(again, "/opt/vn/Vellumnote22");

    QCOMPARE(vntest::readFile(folders.entry()), entry);
    QCOMPARE(vntest::readFile(folders.mimeApps()), mimeApps);
    // The exact list also catches a backup or temporary file left beside the two.
    QCOMPARE(folders.files(),
             QStringList({"config/mimeapps.list", "data/applications/vellumnote.desktop"}));
}

// Each row gives a command as the registry stores it, the arguments a launcher should get from the
// resulting Exec line, and whether that line should begin with a quote.
void TestXdgRegistry::execLineFromCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("quoted");

    const QString file = QStringLiteral("<file>");
    // Puts the program between quotes without escaping anything inside it, in the form that
    // RegisterTextFileType() writes.
    const auto registered = [](const QString &program) { return '"' + program + "\" \"%1\""; };

    QTest::newRow("plain path") << registered("/opt/vn/Vellumnote22")
                                << QStringList{"/opt/vn/Vellumnote22", file} << false;
    QTest::newRow("spaces") << registered("/opt/Vellum Note/bin/Vellumnote 22")
                            << QStringList{"/opt/Vellum Note/bin/Vellumnote 22", file} << true;
    // The quotes inside the path are not escaped in the command, so the program does not end at
    // the next quote found. The %f in the path is a folder name and must not turn into a field
    // code.
    QTest::newRow("quote, dollar, percent")
        << registered("/home/a \"b\"/$HOME/100%/%f/Vellumnote22")
        << QStringList{"/home/a \"b\"/$HOME/100%/%f/Vellumnote22", file} << true;
    // A percent sign is doubled but does not call for quotes: /opt/100%/vn has to be written as
    // /opt/100%%/vn.
    QTest::newRow("percent alone")
        << registered("/opt/100%/vn") << QStringList{"/opt/100%/vn", file} << false;
    QTest::newRow("backslash and backtick")
        << registered("/opt/back\\slash/`tick`/vn")
        << QStringList{"/opt/back\\slash/`tick`/vn", file} << true;
    // These need the surrounding quotes but no backslash of their own.
    QTest::newRow("shell characters")
        << registered("/opt/a;b&c|d>e<f*g?h#i(j)k~l'm/vn")
        << QStringList{"/opt/a;b&c|d>e<f*g?h#i(j)k~l'm/vn", file} << true;
    // A raw line break would cut the Exec line in two, so it has to be written as an escape that
    // the first pass of execArguments() undoes.
    QTest::newRow("line break and tab")
        << registered("/opt/a\nb\tc/vn") << QStringList{"/opt/a\nb\tc/vn", file} << true;
    QTest::newRow("non-ASCII") << registered("/opt/Vellumnöte/vn")
                               << QStringList{"/opt/Vellumnöte/vn", file} << false;
    QTest::newRow("unquoted path, quoted file")
        << "/opt/vn/Vellumnote22 \"%1\"" << QStringList{"/opt/vn/Vellumnote22", file} << false;
    QTest::newRow("unquoted path, bare file")
        << "/opt/vn/Vellumnote22 %1" << QStringList{"/opt/vn/Vellumnote22", file} << false;
    // With no quotes around the program, everything before the file argument belongs to the path,
    // the space included.
    QTest::newRow("unquoted path with spaces")
        << "/opt/Vellum Note/Vellumnote22 \"%1\""
        << QStringList{"/opt/Vellum Note/Vellumnote22", file} << true;
    // %L is taken as the file, just as %1 is.
    QTest::newRow("%L for the file")
        << "\"/opt/vn/x\" \"%L\"" << QStringList{"/opt/vn/x", file} << false;
    QTest::newRow("a further argument")
        << "\"/opt/vn/x\" -n %1" << QStringList{"/opt/vn/x", "-n", file} << false;
    // The quoted column looks at the program alone: here the later argument is quoted while the
    // line still begins with a bare path.
    QTest::newRow("a further argument with a space")
        << "\"/opt/vn/x\" \"-t=a b\"" << QStringList{"/opt/vn/x", "-t=a b"} << false;
    // No file argument is added when the command has none.
    QTest::newRow("no file argument") << "\"/opt/vn/x\"" << QStringList{"/opt/vn/x"} << false;
}

void TestXdgRegistry::execLineFromCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    QFETCH(bool, quoted);

    Folders folders;
    XdgRegistry registry(folders.data(), folders.config());
    // Nothing is registered beforehand, so writing this one key has to create the desktop entry by
    // itself.
    writeValue(registry, "VellumnoteFile\\shell\\open\\command", command);

    const QString exec = entryKey(folders.entry(), "Exec");
    QCOMPARE(execArguments(exec), arguments);
    // Quotes exactly where the program's path needs them.
    QCOMPARE(exec.startsWith('"'), quoted);
    // The command comes back in its original form: the %L row must return %L, not %1 or %F.
    QCOMPARE(readValue(registry, "VellumnoteFile\\shell\\open\\command"), command);
}

// Each row follows mimeapps.list through three states: before, after registering and after
// uninstalling.
void TestXdgRegistry::otherMimeAppsLinesSurvive_data()
{
    QTest::addColumn<QByteArray>("original"); // null: no file
    QTest::addColumn<QByteArray>("registered");
    QTest::addColumn<QByteArray>("uninstalled");

    // Uninstalling leaves the file and its section header in place, so the end state differs from
    // the start.
    QTest::newRow("no file") << QByteArray()
                             << QByteArray("[Default Applications]\n"
                                           "text/plain=vellumnote.desktop\n")
                             << QByteArray("[Default Applications]\n");
    // The text/plain line under Added Associations is not a default and must stay as it is. The
    // missing section goes to the end, set off by one blank line.
    QTest::newRow("no default section yet")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                      "[Default Applications]\ntext/plain=vellumnote.desktop\n")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                      "[Default Applications]\n");
    // The last line has to be ended before anything is appended, or the new section would run into
    // it.
    QTest::newRow("no line end at the end")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;\n\n"
                      "[Default Applications]\ntext/plain=vellumnote.desktop\n")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;\n\n"
                      "[Default Applications]\n");
    // The new line belongs right after the section's last entry, before the blank line. Taking it
    // out again must give back the same bytes, which is why this also serves as the end state.
    const QByteArray withoutText("[Default Applications]\nimage/png=foo.desktop\n\n"
                                 "[Added Associations]\ntext/plain=gedit.desktop;\n");
    QTest::newRow("default section without text/plain")
        << withoutText
        << QByteArray("[Default Applications]\nimage/png=foo.desktop\n"
                      "text/plain=vellumnote.desktop\n\n"
                      "[Added Associations]\ntext/plain=gedit.desktop;\n")
        << withoutText;
    const QByteArray full(
        "# chosen by hand\n"
        "[Added Associations]\ntext/plain=gedit.desktop;\nimage/png=foo.desktop;\n"
        "\n[Default Applications]\nimage/png=foo.desktop\n"
        "text/plain=other.desktop;\ntext/html=firefox.desktop\n"
        "\n[Removed Associations]\ntext/x-csrc=bar.desktop;\n");
    QByteArray fullRegistered = full;
    // Matches in one place, since the other text/plain line names gedit. The previous default
    // moves to second place and its closing semicolon is kept.
    fullRegistered.replace("text/plain=other.desktop;",
                           "text/plain=vellumnote.desktop;other.desktop;");
    QTest::newRow("another default stays behind ours") << full << fullRegistered << full;
    // Ours moves to the front and must not be listed twice. Uninstalling then removes it
    // altogether instead of putting it back in second place.
    QTest::newRow("ours listed after another")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;vellumnote.desktop;\n")
        << QByteArray("[Default Applications]\ntext/plain=vellumnote.desktop;other.desktop;\n")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;\n");
    // Registering leaves the file as it is. Uninstalling removes the whole line, as an empty
    // text/plain= would otherwise remain.
    QTest::newRow("ours left from an earlier install")
        << QByteArray(
               "[Default Applications]\ntext/plain=vellumnote.desktop\nimage/png=foo.desktop\n")
        << QByteArray(
               "[Default Applications]\ntext/plain=vellumnote.desktop\nimage/png=foo.desktop\n")
        << QByteArray("[Default Applications]\nimage/png=foo.desktop\n");
    // An added line takes over the line ends that the file already uses.
    const QByteArray crlf("[Default Applications]\r\nimage/png=foo.desktop\r\n");
    QTest::newRow("CR LF line ends")
        << crlf
        << QByteArray("[Default Applications]\r\nimage/png=foo.desktop\r\n"
                      "text/plain=vellumnote.desktop\r\n")
        << crlf;
    // The byte \xe9 followed by a full stop is not valid UTF-8, so decoding and encoding the file
    // again would damage it. The full stop also ends the hex escape; a hex digit there would be
    // read as part of it.
    const QByteArray foreignBytes("[Default Applications]\nimage/png=caf\xe9.desktop\n"
                                  "text/plain=other.desktop\n");
    QTest::newRow("bytes that are no UTF-8")
        << foreignBytes
        << QByteArray("[Default Applications]\nimage/png=caf\xe9.desktop\n"
                      "text/plain=vellumnote.desktop;other.desktop\n")
        << foreignBytes;
}

void TestXdgRegistry::otherMimeAppsLinesSurvive()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, registered);
    QFETCH(QByteArray, uninstalled);

    Folders folders;
    // Null means the file does not exist, which differs from an existing empty file.
    if (!original.isNull())
        vntest::writeFile(folders.mimeApps(), original);
    XdgRegistry registry(folders.data(), folders.config());

    RegisterTextFileType(registry, "/opt/vn/Vellumnote22");
    QCOMPARE(vntest::readFile(folders.mimeApps()), registered);
    QCOMPARE(readValue(registry, ".txt"), QStringLiteral("VellumnoteFile"));

    runUninstallSteps(registry);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(vntest::readFile(folders.mimeApps()), uninstalled);
    QCOMPARE_NE(readValue(registry, ".txt"), QStringLiteral("VellumnoteFile"));
    // The uninstaller's TextFile keys leave nothing behind.
    QCOMPARE(folders.files(), QStringList{"config/mimeapps.list"});
}

// Reading .txt has three outcomes. It gives VellumnoteFile when ours is the first default and its
// entry has an Exec line, the name of the first default when that cannot be launched as ours or is
// another program's, and an empty value when no usable default is listed.
void TestXdgRegistry::txtDefaultReadsOursOnlyWhenLaunchable_data()
{
    QTest::addColumn<QByteArray>("mimeApps"); // null: no file
    QTest::addColumn<QByteArray>("entry");    // null: no desktop entry
    QTest::addColumn<QString>("expected");

    // Written by hand with %f, so the check must not depend on the exact Exec line that the
    // registry itself would write.
    const QByteArray launchable("[Desktop Entry]\nType=Application\nName=Vellumnote\n"
                                "Exec=/opt/vn/Vellumnote22 %f\nMimeType=text/plain;\n");
    const QByteArray ours("[Default Applications]\ntext/plain=vellumnote.desktop\n");

    QTest::newRow("ours, entry in place") << ours << launchable << "VellumnoteFile";
    QTest::newRow("ours, spaced, CR LF")
        << QByteArray("[Default Applications]\r\ntext/plain = vellumnote.desktop;\r\n")
        << launchable << "VellumnoteFile";
    QTest::newRow("ours, entry removed") << ours << QByteArray() << "vellumnote.desktop";
    QTest::newRow("ours, entry without Exec")
        << ours << QByteArray("[Desktop Entry]\nType=Application\nName=Vellumnote\n")
        << "vellumnote.desktop";
    // The first name in the list decides: ours in second place does not count, even with a
    // launchable entry.
    QTest::newRow("another default")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;vellumnote.desktop;\n")
        << launchable << "other.desktop";
    QTest::newRow("ours only added, not default")
        << QByteArray("[Added Associations]\ntext/plain=vellumnote.desktop;\n") << launchable << "";
    QTest::newRow("ours for another type")
        << QByteArray("[Default Applications]\ntext/html=vellumnote.desktop\n") << launchable << "";
    QTest::newRow("no mimeapps.list") << QByteArray() << launchable << "";
    // This text in the list must not be passed through, or it would read exactly like a finished
    // registration.
    QTest::newRow("the file type's name as an entry")
        << QByteArray("[Default Applications]\ntext/plain=VellumnoteFile\n") << launchable << "";
}

void TestXdgRegistry::txtDefaultReadsOursOnlyWhenLaunchable()
{
    QFETCH(QByteArray, mimeApps);
    QFETCH(QByteArray, entry);
    QFETCH(QString, expected);

    Folders folders;
    if (!mimeApps.isNull())
        vntest::writeFile(folders.mimeApps(), mimeApps);
    if (!entry.isNull())
        vntest::writeFile(folders.entry(), entry);
    XdgRegistry registry(folders.data(), folders.config());

    // readValue() would return its marker if .txt could not be opened, so the rows expecting an
    // empty value also show that the key exists without any default.
    QCOMPARE(readValue(registry, ".txt"), expected);
}

void TestXdgRegistry::deletingCommandKeyLeavesTheRest()
{
    Folders folders;
    XdgRegistry registry(folders.data(), folders.config());
    RegisterTextFileType(registry, "/opt/vn/Vellumnote22");
    const QByteArray mimeApps = vntest::readFile(folders.mimeApps());

    // The first step of runUninstallSteps() on its own, leaving the state of an uninstall that was
    // broken off there.
    QVERIFY(registry.deleteKey("VellumnoteFile\\Shell\\Open\\Command"));

    QVERIFY(QFileInfo::exists(folders.entry()));
    // Null, not merely empty: the whole Exec line has to be gone while the other keys of the entry
    // stay.
    QVERIFY(entryKey(folders.entry(), "Exec").isNull());
    QCOMPARE(entryKey(folders.entry(), "Icon"), QStringLiteral("vellumnote"));
    QCOMPARE(readValue(registry, "VellumnoteFile\\shell\\open"), QStringLiteral("&Open"));
    QCOMPARE(readValue(registry, "VellumnoteFile\\shell\\open\\command"),
             QStringLiteral("<no such key>"));
    QCOMPARE(vntest::readFile(folders.mimeApps()), mimeApps);
    // An entry that can no longer be launched is no association: the next
    // start writes it whole again.
    QCOMPARE(readValue(registry, ".txt"), QStringLiteral("vellumnote.desktop"));
    RegisterTextFileType(registry, "/opt/vn/Vellumnote22");
    QCOMPARE(execArguments(entryKey(folders.entry(), "Exec")),
             QStringList({"/opt/vn/Vellumnote22", "<file>"}));
    QCOMPARE(readValue(registry, ".txt"), QStringLiteral("VellumnoteFile"));
}

void TestXdgRegistry::keysWithoutDesktopMeaning()
{
    Folders folders;
    XdgRegistry registry(folders.data(), folders.config());

    // Before anything is written, opening without creating fails for both file types.
    QVERIFY(!registry.openKey("VellumnoteFile", false));
    QVERIFY(!registry.openKey("TextFile", false));
    QVERIFY(registry.openKey("TextFile", true));
    QVERIFY(registry.openKey("shell", true));
    registry.writeString("", "open");
    registry.writeString("Other", "value");
    // The write above is accepted without an error although its value is dropped, so the
    // uninstaller's TextFile steps can run through.
    QCOMPARE(registry.readString(""), QString());
    registry.closeKey();
    // Created keys exist for the rest of the session; their values were
    // never kept.
    QVERIFY(registry.openKey("TextFile\\Shell", false));
    QCOMPARE(registry.readString(""), QString());
    registry.closeKey();
    // Unlike TextFile, this key opens without having been created.
    QVERIFY(registry.openKey(".txt", false));
    registry.writeString("Content Type", "text/plain");
    registry.closeKey();
    // Deleting the parent takes its subkey along, as the next line checks.
    QVERIFY(registry.deleteKey("TextFile"));
    QVERIFY(!registry.openKey("TextFile\\shell", false));

    QCOMPARE(folders.files(), QStringList());
}

// Each row puts at most one obstacle in place, a file where a folder is needed or a folder where a
// file is needed, and names the write that runs into it.
void TestXdgRegistry::unwritableLocationThrows_data()
{
    QTest::addColumn<QString>("fileAt");   // made a regular file, relative to the root
    QTest::addColumn<QString>("folderAt"); // made a folder, relative to the root
    QTest::addColumn<QString>("key");      // empty: no key open
    QTest::addColumn<QString>("value");

    // Nothing is in the way here: writing without an open key has to throw by itself.
    QTest::newRow("no key open") << ""
                                 << ""
                                 << ""
                                 << "anything";
    QTest::newRow("data home is a file") << "data"
                                         << ""
                                         << "VellumnoteFile\\DefaultIcon"
                                         << "/opt/vn/x,0";
    QTest::newRow("desktop entry is a folder") << ""
                                               << "data/" + EntryFile << "VellumnoteFile"
                                               << "Text Document";
    QTest::newRow("config home is a file") << "config"
                                           << ""
                                           << ".txt"
                                           << "VellumnoteFile";
    QTest::newRow("mimeapps.list is a folder") << ""
                                               << "config/mimeapps.list"
                                               << ".txt"
                                               << "VellumnoteFile";
    // Giving up the default also has to deal with mimeapps.list, so it must report the obstacle
    // just as claiming the default does.
    QTest::newRow("mimeapps.list is a folder, giving back") << ""
                                                            << "config/mimeapps.list"
                                                            << ".txt"
                                                            << "TextFile";
}

void TestXdgRegistry::unwritableLocationThrows()
{
    QFETCH(QString, fileAt);
    QFETCH(QString, folderAt);
    QFETCH(QString, key);
    QFETCH(QString, value);

    Folders folders;
    if (!fileAt.isEmpty())
        vntest::writeFile(folders.root.path() + '/' + fileAt, "in the way\n");
    if (!folderAt.isEmpty())
        QVERIFY(QDir().mkpath(folders.root.path() + '/' + folderAt));
    // Taken once the obstacle is in place, so the comparison after the failed write also shows up
    // any partly written file.
    const QStringList before = folders.files();
    XdgRegistry registry(folders.data(), folders.config());

    if (!key.isEmpty())
        QVERIFY(registry.openKey(key, true));
    QVERIFY_THROWS_EXCEPTION(RegistryError, registry.writeString(QString(), value));
    // What was in the way is still there, untouched.
    QCOMPARE(folders.files(), before);
    if (!fileAt.isEmpty())
        QCOMPARE(vntest::readFile(folders.root.path() + '/' + fileAt), QByteArray("in the way\n"));
    // files() does not list folders, so a folder standing in the way needs a check of its own.
    if (!folderAt.isEmpty())
        QVERIFY(QFileInfo(folders.root.path() + '/' + folderAt).isDir());

    // The registration meets the same obstacle quietly.
    XdgRegistry again(folders.data(), folders.config());
    // A RegistryError raised during registration must not get out of RegisterTextFileType(). In
    // the row without an obstacle this is an ordinary registration.
    QVERIFY_THROWS_NO_EXCEPTION(RegisterTextFileType(again, "/opt/vn/Vellumnote22"));
}

void TestXdgRegistry::symlinkedMimeAppsStaysALink()
{
    Folders folders;
    const QString target = folders.root.path() + "/dotfiles/mimeapps.list";
    vntest::writeFile(target, "[Default Applications]\nimage/png=foo.desktop\n");
    // QFile::link() does not create missing parent folders, and nothing has been written to the
    // config folder yet.
    QVERIFY(QDir().mkpath(folders.config()));
    QVERIFY(QFile::link(target, folders.mimeApps()));
    XdgRegistry registry(folders.data(), folders.config());

    RegisterTextFileType(registry, "/opt/vn/Vellumnote22");

    // Saving by renaming a new file over this path would replace the link with a regular file and
    // leave the target unchanged. This check and the next one catch both effects.
    QVERIFY(QFileInfo(folders.mimeApps()).isSymLink());
    QCOMPARE(vntest::readFile(target), QByteArray("[Default Applications]\nimage/png=foo.desktop\n"
                                                  "text/plain=vellumnote.desktop\n"));
}

void TestXdgRegistry::foldersFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("entryPath"); // "~" stands for HOME
    QTest::addColumn<QString>("mimeAppsPath");

    QTest::newRow("set") << QByteArray("/x/data") << QByteArray("/x/config")
                         << "/x/data/applications/vellumnote.desktop"
                         << "/x/config/mimeapps.list";
    QTest::newRow("unset") << QByteArray() << QByteArray()
                           << "~/.local/share/applications/vellumnote.desktop"
                           << "~/.config/mimeapps.list";
    QTest::newRow("relative, so ignored") << QByteArray("x/data") << QByteArray("x/config")
                                          << "~/.local/share/applications/vellumnote.desktop"
                                          << "~/.config/mimeapps.list";
}

void TestXdgRegistry::foldersFromEnvironment()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, entryPath);
    QFETCH(QString, mimeAppsPath);

    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CONFIG_HOME", configHome);
    // The folders have to be settled in the constructor, because the variables are put back before
    // the paths are asked for.
    const XdgRegistry registry;
    // Restored ahead of the comparisons: a failing QCOMPARE returns at once and would otherwise
    // leave the changed values to later tests.
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);

    // Rows with absolute folders contain no "~", so the replacement leaves them as they are.
    QCOMPARE(registry.desktopEntryPath(), entryPath.replace('~', QDir::homePath()));
    QCOMPARE(registry.mimeAppsPath(), mimeAppsPath.replace('~', QDir::homePath()));
}

// The class is declared in a .cpp file, so its moc output has to be included below, after the
// declaration it refers to.
VN_TEST_MAIN(TestXdgRegistry)
#include "tst_xdgregistry.moc"

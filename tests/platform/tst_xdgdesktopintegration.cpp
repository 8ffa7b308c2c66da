/*
 * Lets XdgDesktopIntegration install, choose, withdraw and remove a desktop entry in throwaway
 * folders, then reads back the files it leaves. Two files carry the state: the entry below the
 * data folder and mimeapps.list below the config folder, and isTextDefault() must need both.
 * associate() and dissociate() drive the paired calls, while entryKey() and execArguments() turn a
 * written Exec line back into arguments without help from the code under test. Where installed,
 * xdg-mime and desktop-file-validate give a second opinion. Expected contents are largely compared
 * byte for byte, so a change of key order or spacing fails here.
 */
#include "app/FileTypeRegistration.h"
#include "platform/XdgDesktopIntegration.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Relative to the data folder. Its last part, vellumnote.desktop, is the name by which
// mimeapps.list refers to the entry.
const QString EntryFile = QStringLiteral("applications/vellumnote.desktop");
// Only written and compared as text, so nothing has to exist at this path;
// associationAsTheDesktopSeesIt() uses a real program instead.
const QString Program = QStringLiteral("/opt/vn/Vellumnote22");

// A data and a config folder of a test's own.
struct Folders
{
    // Removes the whole tree when the test ends. The data and config folders below it are not
    // created here, so the code under test has to make them itself when it first writes.
    QTemporaryDir root;
    QString data() const { return root.path() + "/data"; }
    QString config() const { return root.path() + "/config"; }
    QString entry() const { return data() + '/' + EntryFile; }
    QString mimeApps() const { return config() + "/mimeapps.list"; }
    // Every file below the root, relative to it.
    QStringList files() const
    {
        // Tests compare this whole list to prove that nothing extra was left behind. Hidden files
        // are included so that a dot-named leftover shows up too. Folders are not listed: an empty
        // one goes unnoticed here and needs a check of its own.
        QStringList found;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(root.path()).relativeFilePath(it.next());
        // The iterator promises no order, and callers compare against a list in sorted order.
        found.sort();
        return found;
    }
};

// The values are positional: freshEntry() shows them coming out as Name, Comment, Icon and Exec.
// The program is a parameter so that tests can pass paths that need quoting, or an empty one that
// must be refused.
DesktopEntry editorEntry(const QString &program = Program)
{
    return {QStringLiteral("Vellumnote"), QStringLiteral("Text Document"),
            QStringLiteral("vellumnote"), program};
}

// What the editor does when plain text is not yet its own.
void associate(DesktopIntegration &desktop, const QString &program = Program)
{
    desktop.installEntry(editorEntry(program));
    desktop.makeTextDefault();
}

// What Uninstall does.
void dissociate(DesktopIntegration &desktop)
{
    desktop.removeEntry();
    desktop.removeTextDefault();
}

// The value of a key of the [Desktop Entry] group as it stands in the file;
// null when the key is missing.
QString entryKey(const QString &path, const QString &key)
{
    // The [Desktop Entry] header must match the whole line, so a header ending in CR would not be
    // found. That suits the entry, which is expected to be written with plain LF ends.
    const QStringList lines = QString::fromUtf8(vntest::readFile(path)).split('\n');
    bool inGroup = false;
    for (const QString &line : lines) {
        // Each header switches the flag on or off again, so an Exec in a [Desktop Action new]
        // group is never returned. The key is matched together with its '=', so "Exec" does not
        // match a longer key that merely starts with it. The first match wins.
        if (line.startsWith('['))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Reads an Exec value back the way a launcher does: the string escapes are
// undone first, then the line is split into arguments, honouring double
// quotes and the backslash escapes allowed inside them, then "%%" becomes "%".
// The field code %F, standing for the files, comes back as "<file>". A line
// that breaks the quoting rules comes back as {"<invalid>"}.
QStringList execArguments(const QString &value)
{
    // First pass, the string escapes. A backslash in a quoted path is escaped twice, so back\slash
    // stands in the file as back\\\\slash; this pass leaves back\\slash and the quote handling
    // below leaves back\slash.
    QString line;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == '\\' && i + 1 < value.size()) {
            // An escape not named here yields the bare character. A \" written with a single
            // backslash therefore loses it in this pass, and the quote then ends the argument
            // early; the file has to hold \\" instead.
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
    // Characters that may only appear inside double quotes. Space and the double quote are in the
    // set too, but the loop handles them before it looks here.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList rawArguments;
    QString current;
    // Tells an argument that is empty but quoted from no argument at all: "" yields an empty
    // string, while several spaces in a row yield nothing.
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
            // Starts just after the opening quote and leaves i on the closing one, which the outer
            // loop then steps over. Because current is not flushed here, text touching the quotes
            // joins the same argument: a"b c"d is read as ab cd. Running out of characters means
            // the quote was never closed.
            for (++i;; ++i) {
                if (i >= line.size())
                    return invalid;
                if (line.at(i) == '"')
                    break;
                if (line.at(i) == '\\') {
                    // Steps onto the escaped character, which the append below then adds without
                    // its backslash. Only the double quote, backtick, dollar sign and backslash
                    // may be escaped; a backslash before anything else, or as the last character,
                    // makes the line invalid.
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
    // The last argument has no space after it to flush it.
    if (started)
        rawArguments << current;

    QStringList arguments;
    for (const QString &raw : rawArguments) {
        // Must be the whole argument to count as the field code. In x%F the loop below meets a '%'
        // that is not followed by another and rejects the line.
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
            // Percent signs have to come in pairs: /opt/100%%/vn gives /opt/100%/vn, while a
            // single '%' at the end or before another character is invalid. A path holding a
            // literal %f thus passes only if it was written as %%f.
            if (++i >= raw.size() || raw.at(i) != '%')
                return invalid; // a stray field code inside an argument
            argument += '%';
        }
        arguments << argument;
    }
    return arguments;
}

// desktop-file-validate's verdict on an entry: empty when it is valid, its
// complaints otherwise.
QString validationErrors(const QString &validator, const QString &entry)
{
    QProcess process;
    // Complaints are collected whichever of the two output streams the tool uses.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {entry});
    // Waits up to a minute. A tool that could not be started also ends up here, since there is
    // nothing to wait for.
    if (!process.waitForFinished(60000))
        return QStringLiteral("<desktop-file-validate did not finish>");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    // The suffix keeps the result from being empty, and so from reading as valid, when the tool
    // fails or crashes without printing anything.
    return QString::fromUtf8(process.readAll()) + QStringLiteral("<failed>");
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. Tests that write files build their own Folders in each row,
// so no row sees what another left.
class TestXdgDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void associationAsTheDesktopSeesIt();
    void freshEntry();
    void associatingAgainChangesNothing();
    void entryKeepsWhatIsNotOurs_data();
    void entryKeepsWhatIsNotOurs();
    void execQuotesProgramPath_data();
    void execQuotesProgramPath();
    void otherMimeAppsLinesSurvive_data();
    void otherMimeAppsLinesSurvive();
    void textDefaultOnlyWhenLaunchable_data();
    void textDefaultOnlyWhenLaunchable();
    void entryWithoutExecIsNoAssociation();
    void removingWhatIsNotThere();
    void unwritableLocationThrows_data();
    void unwritableLocationThrows();
    void entryWithoutProgramRefused();
    void symlinkedMimeAppsStaysALink();
    void foldersFromEnvironment_data();
    void foldersFromEnvironment();
};

void TestXdgDesktopIntegration::associationAsTheDesktopSeesIt()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        QSKIP("xdg-mime is not installed");
    // This path has to name a real executable; otherwise the test stops at the next check and
    // reports the path.
    const QString program = QStringLiteral(VN_PROGRAM_PATH);
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    Folders folders;
    // Without a default of its own, xdg-mime picks the entry that claims
    // text/plain with the highest preference: this one, never ours. So an
    // answer naming ours can only come from mimeapps.list.
    vntest::writeFile(folders.data() + "/applications/rival.desktop",
                      "[Desktop Entry]\nType=Application\nName=Rival\nExec=/bin/true %f\n"
                      "MimeType=text/plain;\nInitialPreference=99\n");

    // Nothing has been written yet, so the rival's claim on text/plain alone must not count as
    // ours. This also shows that the positive answer further down comes from associate().
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    QVERIFY(!desktop.isTextDefault());
    associate(desktop, program);

    QCOMPARE(vntest::xdgMimeTextDefault(folders.data(), folders.config()),
             QStringLiteral("vellumnote.desktop"));
    QVERIFY(desktop.isTextDefault());
    QCOMPARE(execArguments(entryKey(folders.entry(), "Exec")),
             QStringList({program, QStringLiteral("<file>")}));

    dissociate(desktop);
    // The entry must be gone and the mimeapps.list line too: xdg-mime and isTextDefault() are both
    // asked again because they reach their answers separately.
    QVERIFY(!QFileInfo::exists(folders.entry()));
    // Whatever the desktop falls back to, it is no longer ours.
    QCOMPARE_NE(vntest::xdgMimeTextDefault(folders.data(), folders.config()),
                QStringLiteral("vellumnote.desktop"));
    QVERIFY(!desktop.isTextDefault());
}

void TestXdgDesktopIntegration::freshEntry()
{
    // Starts from an empty root, so this fixes the order in which keys are written to a new file.
    // The fresh block in entryKeepsWhatIsNotOurs_data() repeats that order and has to change along
    // with it.
    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    desktop.installEntry(editorEntry());

    QCOMPARE(vntest::readFile(folders.entry()), QByteArray("[Desktop Entry]\n"
                                                           "Type=Application\n"
                                                           "Name=Vellumnote\n"
                                                           "MimeType=text/plain;\n"
                                                           "Terminal=false\n"
                                                           "Categories=Utility;TextEditor;\n"
                                                           "Icon=vellumnote\n"
                                                           "Comment=Text Document\n"
                                                           "Exec=/opt/vn/Vellumnote22 %F\n"));
    // Installing is not yet choosing it for plain text.
    QCOMPARE(folders.files(), QStringList{"data/" + EntryFile});
    QVERIFY(!desktop.isTextDefault());
}

void TestXdgDesktopIntegration::associatingAgainChangesNothing()
{
    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    associate(desktop);
    const QByteArray entry = vntest::readFile(folders.entry());
    const QByteArray mimeApps = vntest::readFile(folders.mimeApps());
    // Without these two checks, the comparisons further down would also pass if nothing had been
    // written either time.
    QVERIFY(!entry.isEmpty());
    QVERIFY(!mimeApps.isEmpty());
    const QDateTime entryWritten = QFileInfo(folders.entry()).lastModified();

    // A second object, so that the result cannot depend on anything the first one remembers; it
    // has only the files to go by.
    XdgDesktopIntegration again(folders.data(), folders.config());
    // Lets the clock move on so that a rewrite with identical bytes would still show as a later
    // modification time.
    QTest::qWait(20);
    associate(again);

    QCOMPARE(vntest::readFile(folders.entry()), entry);
    QCOMPARE(vntest::readFile(folders.mimeApps()), mimeApps);
    // An entry that is up to date is not even rewritten.
    QCOMPARE(QFileInfo(folders.entry()).lastModified(), entryWritten);
    QCOMPARE(folders.files(),
             QStringList({"config/mimeapps.list", "data/applications/vellumnote.desktop"}));
}

void TestXdgDesktopIntegration::entryKeepsWhatIsNotOurs_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // The keys in the order they are added to a group that has none of them, without the group
    // header, so that rows can put other lines before them.
    const QByteArray fresh("Type=Application\nName=Vellumnote\nMimeType=text/plain;\n"
                           "Terminal=false\nCategories=Utility;TextEditor;\nIcon=vellumnote\n"
                           "Comment=Text Document\nExec=/opt/vn/Vellumnote22 %F\n");

    // What an earlier version wrote: its own bookkeeping keys go, and the
    // program it ran is replaced.
    QTest::newRow("earlier version's entry")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Vellumnote\n"
                      "MimeType=text/plain;\nTerminal=false\nCategories=Utility;TextEditor;\n"
                      "Icon=vellumnote\nComment=Text Document\nExec=/old/Vellumnote22 %F\n"
                      "X-Vellumnote-Value-defaulticon=/old/Vellumnote22,0\n"
                      "X-Vellumnote-Value=Text Document\n"
                      "X-Vellumnote-Value-shell-open-command=\"/old/Vellumnote22\" \"%1\"\n")
        << "[Desktop Entry]\n" + fresh;
    // Keys already present are changed where they stand, here Name and Exec. The missing ones are
    // expected right after Exec and ahead of X-Custom, not at the end of the group. The Exec of
    // the second group keeps /old/x, so replacing by key alone without regard to the group would
    // fail.
    QTest::newRow("other keys, comments, groups")
        << QByteArray("# made by hand\n[Desktop Entry]\nName=Old name\nKeywords=text;\n"
                      "Exec=/old/x %f\nX-Custom=1\n\n[Desktop Action new]\nName=New\n"
                      "Exec=/old/x --new\n")
        << QByteArray("# made by hand\n[Desktop Entry]\nName=Vellumnote\nKeywords=text;\n"
                      "Exec=/opt/vn/Vellumnote22 %F\nType=Application\nMimeType=text/plain;\n"
                      "Terminal=false\nCategories=Utility;TextEditor;\nIcon=vellumnote\n"
                      "Comment=Text Document\nX-Custom=1\n\n[Desktop Action new]\nName=New\n"
                      "Exec=/old/x --new\n");
    // The new header goes above the comment, and the CR is dropped. mimeapps.list is treated
    // differently: there the CR LF ends are kept.
    QTest::newRow("CR LF, no group yet")
        << QByteArray("# made by hand\r\n") << "[Desktop Entry]\n# made by hand\n" + fresh;
}

void TestXdgDesktopIntegration::entryKeepsWhatIsNotOurs()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    Folders folders;
    vntest::writeFile(folders.entry(), before);
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    desktop.installEntry(editorEntry());

    QCOMPARE(vntest::readFile(folders.entry()), after);
}

void TestXdgDesktopIntegration::execQuotesProgramPath_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("quoted");

    // The second column says whether quotes are needed. A percent sign alone needs none, since
    // doubling it is enough: /opt/100%/vn is written as /opt/100%%/vn. Spaces, quotes, backslashes
    // and shell characters do need them.
    QTest::newRow("plain path") << "/opt/vn/Vellumnote22" << false;
    QTest::newRow("spaces") << "/opt/Vellum Note/bin/Vellumnote 22" << true;
    QTest::newRow("quote, dollar, percent") << "/home/a \"b\"/$HOME/100%/%f/Vellumnote22" << true;
    QTest::newRow("percent alone") << "/opt/100%/vn" << false;
    QTest::newRow("backslash and backtick") << "/opt/back\\slash/`tick`/vn" << true;
    QTest::newRow("shell characters") << "/opt/a;b&c|d>e<f*g?h#i(j)k~l'm/vn" << true;
    // The line break has to be written as an escape, because entryKey() splits the file at real
    // line breaks and would return only the first half of the path.
    QTest::newRow("line break and tab") << "/opt/a\nb\tc/vn" << true;
    // entryKey() does not trim, and unquoted spaces would be taken as separators, so the quotes
    // are what keeps both spaces part of the path.
    QTest::newRow("space at either end") << " /opt/vn/x " << true;
    QTest::newRow("non-ASCII") << "/opt/Vellumnöte/vn" << false;
}

void TestXdgDesktopIntegration::execQuotesProgramPath()
{
    QFETCH(QString, program);
    QFETCH(bool, quoted);

    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    associate(desktop, program);

    const QString exec = entryKey(folders.entry(), "Exec");
    QCOMPARE(execArguments(exec), QStringList({program, QStringLiteral("<file>")}));
    // Quotes exactly where the program's path needs them.
    QCOMPARE(exec.startsWith('"'), quoted);
    QVERIFY(desktop.isTextDefault());
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Reached only after the checks above have run, so a missing tool skips just the validator's
    // verdict.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QCOMPARE(validationErrors(validator, folders.entry()), QString());
}

void TestXdgDesktopIntegration::otherMimeAppsLinesSurvive_data()
{
    // Each row gives three states of mimeapps.list: before, after associate(), and after
    // dissociate(). Where ours was not listed before and the section already existed, the last
    // state must equal the first. A section that had to be added stays behind empty.
    QTest::addColumn<QByteArray>("original"); // null: no file
    QTest::addColumn<QByteArray>("registered");
    QTest::addColumn<QByteArray>("uninstalled");

    QTest::newRow("no file") << QByteArray()
                             << QByteArray("[Default Applications]\n"
                                           "text/plain=vellumnote.desktop\n")
                             << QByteArray("[Default Applications]\n");
    QTest::newRow("no default section yet")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                      "[Default Applications]\ntext/plain=vellumnote.desktop\n")
        << QByteArray("[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                      "[Default Applications]\n");
    // The missing line end has to be supplied first. Otherwise the new header would run on from
    // the foo.desktop line and be no header at all.
    QTest::newRow("no line end at the end")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;\n\n"
                      "[Default Applications]\ntext/plain=vellumnote.desktop\n")
        << QByteArray("[Added Associations]\nimage/png=foo.desktop;\n\n"
                      "[Default Applications]\n");
    const QByteArray withoutText("[Default Applications]\nimage/png=foo.desktop\n\n"
                                 "[Added Associations]\ntext/plain=gedit.desktop;\n");
    // The new line belongs at the end of its section but before the blank line that separates it
    // from the next. The text/plain line under [Added Associations] must not be mistaken for a
    // default.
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
    // The search text occurs once in full, since the other text/plain line names gedit.desktop.
    // Ours is put in front and the rest of the list is kept, which is what allows uninstalling to
    // give back the original exactly.
    QByteArray fullRegistered = full;
    fullRegistered.replace("text/plain=other.desktop;",
                           "text/plain=vellumnote.desktop;other.desktop;");
    QTest::newRow("another default stays behind ours") << full << fullRegistered << full;
    // Ours moves to the front instead of being listed twice. Uninstalling drops it altogether, so
    // here the result differs from the original.
    QTest::newRow("ours listed after another")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;vellumnote.desktop;\n")
        << QByteArray("[Default Applications]\ntext/plain=vellumnote.desktop;other.desktop;\n")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;\n");
    QTest::newRow("ours left from an earlier install")
        << QByteArray(
               "[Default Applications]\ntext/plain=vellumnote.desktop\nimage/png=foo.desktop\n")
        << QByteArray(
               "[Default Applications]\ntext/plain=vellumnote.desktop\nimage/png=foo.desktop\n")
        << QByteArray("[Default Applications]\nimage/png=foo.desktop\n");
    const QByteArray crlf("[Default Applications]\r\nimage/png=foo.desktop\r\n");
    QTest::newRow("CR LF line ends")
        << crlf
        << QByteArray("[Default Applications]\r\nimage/png=foo.desktop\r\n"
                      "text/plain=vellumnote.desktop\r\n")
        << crlf;
    // The byte \xe9 followed by a dot is not valid UTF-8, so decoding the file to text and
    // encoding it again would alter this line. The bytes have to be carried through as they are.
    const QByteArray foreignBytes("[Default Applications]\nimage/png=caf\xe9.desktop\n"
                                  "text/plain=other.desktop\n");
    QTest::newRow("bytes that are no UTF-8")
        << foreignBytes
        << QByteArray("[Default Applications]\nimage/png=caf\xe9.desktop\n"
                      "text/plain=vellumnote.desktop;other.desktop\n")
        << foreignBytes;
}

void TestXdgDesktopIntegration::otherMimeAppsLinesSurvive()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, registered);
    QFETCH(QByteArray, uninstalled);

    Folders folders;
    // Tests for null, not empty: a null array means the file is not created at all, while an empty
    // one would still create it.
    if (!original.isNull())
        vntest::writeFile(folders.mimeApps(), original);
    XdgDesktopIntegration desktop(folders.data(), folders.config());

    associate(desktop);
    QCOMPARE(vntest::readFile(folders.mimeApps()), registered);
    QVERIFY(desktop.isTextDefault());

    dissociate(desktop);
    QCOMPARE(vntest::readFile(folders.mimeApps()), uninstalled);
    QVERIFY(!desktop.isTextDefault());
    // The entry is gone and no temporary file remains in either folder; mimeapps.list itself
    // stays, even when associate() had created it.
    QCOMPARE(folders.files(), QStringList{"config/mimeapps.list"});
}

void TestXdgDesktopIntegration::textDefaultOnlyWhenLaunchable_data()
{
    QTest::addColumn<QByteArray>("mimeApps"); // null: no file
    QTest::addColumn<QByteArray>("entry");    // null: no desktop entry
    QTest::addColumn<bool>("expected");

    // This entry is valid but not what installEntry() writes, having %f in place of %F. The answer
    // must rest on there being an Exec, not on a match with our own output.
    const QByteArray launchable("[Desktop Entry]\nType=Application\nName=Vellumnote\n"
                                "Exec=/opt/vn/Vellumnote22 %f\nMimeType=text/plain;\n");
    const QByteArray ours("[Default Applications]\ntext/plain=vellumnote.desktop\n");

    QTest::newRow("ours, entry in place") << ours << launchable << true;
    QTest::newRow("ours, spaced, CR LF")
        << QByteArray("[Default Applications]\r\ntext/plain = vellumnote.desktop;\r\n")
        << launchable << true;
    QTest::newRow("ours, entry removed") << ours << QByteArray() << false;
    QTest::newRow("ours, entry without Exec")
        << ours << QByteArray("[Desktop Entry]\nType=Application\nName=Vellumnote\n") << false;
    QTest::newRow("ours, Exec only in another group")
        << ours
        << QByteArray("[Desktop Entry]\nType=Application\nName=Vellumnote\n\n"
                      "[Desktop Action new]\nExec=/opt/vn/Vellumnote22\n")
        << false;
    // Only the first name in the list counts as the default; being listed further back is not
    // enough.
    QTest::newRow("another default")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop;vellumnote.desktop;\n")
        << launchable << false;
    QTest::newRow("ours only added, not default")
        << QByteArray("[Added Associations]\ntext/plain=vellumnote.desktop;\n") << launchable
        << false;
    QTest::newRow("ours for another type")
        << QByteArray("[Default Applications]\ntext/html=vellumnote.desktop\n") << launchable
        << false;
    // When the section occurs twice, the text/plain line of the first one decides.
    QTest::newRow("ours in a later default section")
        << QByteArray("[Default Applications]\ntext/plain=other.desktop\n\n"
                      "[Default Applications]\ntext/plain=vellumnote.desktop\n")
        << launchable << false;
    QTest::newRow("no mimeapps.list") << QByteArray() << launchable << false;
    QTest::newRow("another name for ours")
        << QByteArray("[Default Applications]\ntext/plain=VellumnoteFile\n") << launchable << false;
}

void TestXdgDesktopIntegration::textDefaultOnlyWhenLaunchable()
{
    QFETCH(QByteArray, mimeApps);
    QFETCH(QByteArray, entry);
    QFETCH(bool, expected);

    Folders folders;
    if (!mimeApps.isNull())
        vntest::writeFile(folders.mimeApps(), mimeApps);
    if (!entry.isNull())
        vntest::writeFile(folders.entry(), entry);
    const XdgDesktopIntegration desktop(folders.data(), folders.config());

    QCOMPARE(desktop.isTextDefault(), expected);
}

void TestXdgDesktopIntegration::entryWithoutExecIsNoAssociation()
{
    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());
    associate(desktop);
    const QByteArray mimeApps = vntest::readFile(folders.mimeApps());
    QByteArray entry = vntest::readFile(folders.entry());
    // Takes out just the Exec line, matched exactly as installEntry() writes it. If that format
    // changes, nothing is removed and the next check fails.
    entry.replace("Exec=/opt/vn/Vellumnote22 %F\n", "");
    vntest::writeFile(folders.entry(), entry);

    // Named as the default, but there is nothing to launch.
    QVERIFY(!desktop.isTextDefault());
    associate(desktop);

    QCOMPARE(execArguments(entryKey(folders.entry(), "Exec")),
             QStringList({"/opt/vn/Vellumnote22", "<file>"}));
    // The default line was already right, so repairing the entry must leave mimeapps.list as it
    // was, without naming ours twice.
    QCOMPARE(vntest::readFile(folders.mimeApps()), mimeApps);
    QVERIFY(desktop.isTextDefault());
}

void TestXdgDesktopIntegration::removingWhatIsNotThere()
{
    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());

    QVERIFY_THROWS_NO_EXCEPTION(dissociate(desktop));
    QCOMPARE(folders.files(), QStringList());

    // A dangling link where the entry belongs goes too.
    QVERIFY(QDir().mkpath(folders.data() + "/applications"));
    // The target is never created. QFileInfo::exists() follows links and reports false for a
    // dangling one, so the check after the removal has to ask isSymLink() instead.
    QVERIFY(QFile::link(folders.root.path() + "/gone.desktop", folders.entry()));
    QVERIFY_THROWS_NO_EXCEPTION(desktop.removeEntry());
    QVERIFY(!QFileInfo(folders.entry()).isSymLink());
}

void TestXdgDesktopIntegration::unwritableLocationThrows_data()
{
    QTest::addColumn<QString>("fileAt");   // made a regular file, relative to the root
    QTest::addColumn<QString>("folderAt"); // made a folder, relative to the root
    QTest::addColumn<QString>("operation");

    // A regular file where a folder is needed, or a folder where a file is needed, blocks the
    // operation even for root, whom file permissions would not stop.
    QTest::newRow("data home is a file") << "data"
                                         << ""
                                         << "installEntry";
    QTest::newRow("desktop entry is a folder") << ""
                                               << "data/" + EntryFile << "installEntry";
    QTest::newRow("desktop entry is a folder, removing") << ""
                                                         << "data/" + EntryFile << "removeEntry";
    QTest::newRow("config home is a file") << "config"
                                           << ""
                                           << "makeTextDefault";
    QTest::newRow("mimeapps.list is a folder") << ""
                                               << "config/mimeapps.list"
                                               << "makeTextDefault";
    QTest::newRow("mimeapps.list is a folder, giving back") << ""
                                                            << "config/mimeapps.list"
                                                            << "removeTextDefault";
}

void TestXdgDesktopIntegration::unwritableLocationThrows()
{
    QFETCH(QString, fileAt);
    QFETCH(QString, folderAt);
    QFETCH(QString, operation);

    Folders folders;
    if (!fileAt.isEmpty())
        vntest::writeFile(folders.root.path() + '/' + fileAt, "in the way\n");
    if (!folderAt.isEmpty())
        QVERIFY(QDir().mkpath(folders.root.path() + '/' + folderAt));
    // Taken after the obstacle is in place, so any partly written or temporary file left by the
    // failed operation shows up as a difference.
    const QStringList before = folders.files();
    XdgDesktopIntegration desktop(folders.data(), folders.config());

    // Wraps the choice of operation in one callable, so that a single throw check serves all the
    // rows.
    const auto run = [&] {
        if (operation == QLatin1String("installEntry"))
            desktop.installEntry(editorEntry());
        else if (operation == QLatin1String("removeEntry"))
            desktop.removeEntry();
        else if (operation == QLatin1String("makeTextDefault"))
            desktop.makeTextDefault();
        else if (operation == QLatin1String("removeTextDefault"))
            desktop.removeTextDefault();
        else
            QFAIL("no such operation");
    };
    QVERIFY_THROWS_EXCEPTION(DesktopIntegrationError, run());
    // What was in the way is still there, untouched.
    QCOMPARE(folders.files(), before);
    if (!fileAt.isEmpty())
        QCOMPARE(vntest::readFile(folders.root.path() + '/' + fileAt), QByteArray("in the way\n"));
    // files() lists no folders, so the comparison above cannot tell whether the obstructing folder
    // survived.
    if (!folderAt.isEmpty())
        QVERIFY(QFileInfo(folders.root.path() + '/' + folderAt).isDir());
    // Asking must give a plain no here, even when mimeapps.list is a folder and cannot be read as
    // a file.
    QVERIFY(!desktop.isTextDefault());

    // The registration meets the same obstacle quietly.
    QVERIFY_THROWS_NO_EXCEPTION(registerTextFileType(desktop, Program));
}

void TestXdgDesktopIntegration::entryWithoutProgramRefused()
{
    Folders folders;
    XdgDesktopIntegration desktop(folders.data(), folders.config());

    // The refusal has to come before anything is written; the next check allows no file at all.
    QVERIFY_THROWS_EXCEPTION(DesktopIntegrationError, desktop.installEntry(editorEntry(QString())));
    QCOMPARE(folders.files(), QStringList());
}

void TestXdgDesktopIntegration::symlinkedMimeAppsStaysALink()
{
    Folders folders;
    const QString target = folders.root.path() + "/dotfiles/mimeapps.list";
    vntest::writeFile(target, "[Default Applications]\nimage/png=foo.desktop\n");
    // The link can only be created once the config folder exists, as nothing has been written
    // there yet.
    QVERIFY(QDir().mkpath(folders.config()));
    QVERIFY(QFile::link(target, folders.mimeApps()));
    XdgDesktopIntegration desktop(folders.data(), folders.config());

    associate(desktop);

    // Writing a new file and renaming it over the link's own path would leave a regular file here
    // and the target unchanged. The change has to reach the target through the link.
    QVERIFY(QFileInfo(folders.mimeApps()).isSymLink());
    QCOMPARE(vntest::readFile(target), QByteArray("[Default Applications]\nimage/png=foo.desktop\n"
                                                  "text/plain=vellumnote.desktop\n"));
}

void TestXdgDesktopIntegration::foldersFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("entryPath"); // "~" stands for HOME
    QTest::addColumn<QString>("mimeAppsPath");

    QTest::newRow("set") << QByteArray("/x/data") << QByteArray("/x/config")
                         << "/x/data/applications/vellumnote.desktop"
                         << "/x/config/mimeapps.list";
    // A null array makes qputenv() set an empty value, which the base directory specification
    // treats like a variable that is not set.
    QTest::newRow("unset") << QByteArray() << QByteArray()
                           << "~/.local/share/applications/vellumnote.desktop"
                           << "~/.config/mimeapps.list";
    QTest::newRow("relative, so ignored") << QByteArray("x/data") << QByteArray("x/config")
                                          << "~/.local/share/applications/vellumnote.desktop"
                                          << "~/.config/mimeapps.list";
}

void TestXdgDesktopIntegration::foldersFromEnvironment()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, entryPath);
    QFETCH(QString, mimeAppsPath);

    // Both variables belong to the whole process, so they are put back before the comparisons: a
    // failing QCOMPARE leaves the function at once and would skip any later restoring.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_CONFIG_HOME", configHome);
    // The folders have to be settled in the constructor. By the time the paths are asked for, the
    // variables no longer hold this row's values.
    const XdgDesktopIntegration desktop;
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);

    // With a home of /home/u, "~/.config/mimeapps.list" becomes /home/u/.config/mimeapps.list.
    // Only paths are compared, so folders such as /x/data need not exist.
    QCOMPARE(desktop.entryPath(), entryPath.replace('~', QDir::homePath()));
    QCOMPARE(desktop.mimeAppsPath(), mimeAppsPath.replace('~', QDir::homePath()));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included after the declaration.
VN_TEST_MAIN(TestXdgDesktopIntegration)
#include "tst_xdgdesktopintegration.moc"

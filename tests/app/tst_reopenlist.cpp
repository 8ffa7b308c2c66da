/*
 * Checks the rules of the list of recently used files without a window: order, duplicates, the
 * limit of ten, clean-up, the stored form and the texts shown to the user. Most rules are rows of
 * history_data(), which history() plays against a fresh list and a settings file in a temporary
 * folder. Row texts carry "%D" until inFolder() puts in the real folder, because that is known
 * only when the row runs. The other tests save and reload lists directly and look at single keys
 * in the file.
 */
#include "app/ReopenList.h"
#include "platform/NativePath.h"
#include "platform/ProfileFile.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

namespace {

// The same name is spelled out in section(); the two must stay equal.
const QString Section = QStringLiteral("FileHistory");

// "%D" in a test's texts stands for its temporary folder.
QString inFolder(QString text, const QString &folder)
{
    // `text` is a copy, so replace() changes nothing for the caller.
    return text.replace(QStringLiteral("%D"), folder);
}

QStringList inFolder(const QStringList &texts, const QString &folder)
{
    QStringList result;
    for (const QString &text : texts)
        result << inFolder(text, folder);
    return result;
}

// `pattern` with the numbers from `first` to `last`, counting down when
// `last` is the smaller.
QStringList numbered(const QString &pattern, int first, int last)
{
    // Both ends are included: numbered("%D/f%1.txt", 11, 2) gives f11 down to f2, ten texts. arg()
    // fills in "%1" and leaves "%D" alone, as that is no place marker.
    QStringList result;
    const int step = first <= last ? 1 : -1;
    for (int i = first; i != last + step; i += step)
        result << pattern.arg(i);
    return result;
}

// Turns paths into "+path" steps in the same order, so the last path given ends up at the top of
// the list.
QStringList adds(const QStringList &paths)
{
    QStringList steps;
    for (const QString &path : paths)
        steps << QStringLiteral("+") + path;
    return steps;
}

// Builds the settings file's text with one "key=value" line per item, in the order given, which
// the rows on stored order rely on.
QByteArray section(const QStringList &lines)
{
    return "[FileHistory]\n" + lines.join(u'\n').toUtf8() + "\n";
}

} // namespace

class ReopenListTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row loads a stored section (when it has one), runs its steps
    // ("+path" adds a path, "obsolete" and "all" run the two clean-up
    // commands) and compares the list. Files named in `existing` are created
    // in the row's folder, folders where the name ends in "/".
    void history_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        // With no stored bytes history() writes no settings file, so these rows also load from a
        // file that does not exist.
        const QByteArray nothing;
        const QStringList none;
        QTest::newRow("same file again moves to the top")
            << nothing << none << QStringList{"+%D/a.txt", "+%D/b.txt", "+%D/a.txt"}
            << QStringList{"%D/a.txt", "%D/b.txt"};
        // The comparison ignores case, but the spelling added last is the one kept.
        QTest::newRow("other letter case replaces the entry in its new case")
            << nothing << none << QStringList{"+%D/a.txt", "+%D/b.txt", "+%D/A.TXT"}
            << QStringList{"%D/A.TXT", "%D/b.txt"};
        QTest::newRow("non-ASCII letters in other case")
            << nothing << none << QStringList{"+%D/é.txt", "+%D/b.txt", "+%D/É.TXT"}
            << QStringList{"%D/É.TXT", "%D/b.txt"};
        // Paths are compared as text and "./" is not resolved, so both spellings stay.
        QTest::newRow("another spelling of the path is another entry")
            << nothing << none << QStringList{"+%D/a.txt", "+%D/./a.txt"}
            << QStringList{"%D/./a.txt", "%D/a.txt"};
        QTest::newRow("an empty path is not added")
            << nothing << none << QStringList{"+%D/a.txt", "+"} << QStringList{"%D/a.txt"};
        QTest::newRow("eleven files: the first falls off")
            << nothing << none << adds(numbered("%D/f%1.txt", 1, 11))
            << numbered("%D/f%1.txt", 11, 2);
        // The old f3 has to go before the list is cut: F3 + f10 to f4 + f2 and f1 makes 1 + 7 + 2
        // = 10. Cutting first would lose f1 and leave nine.
        QTest::newRow("a duplicate in a full list keeps ten")
            << nothing << none << adds(numbered("%D/f%1.txt", 1, 10) << "%D/F3.TXT")
            << QStringList{"%D/F3.TXT"} + numbered("%D/f%1.txt", 10, 4) +
                   numbered("%D/f%1.txt", 2, 1);

        // File3 stands before File2 in the text and comes first in the list: the position of the
        // line counts, not the number in the key.
        QTest::newRow("stored entries in the order of the file, empty values left out")
            << section({"File3=%D/c.txt", "File1=", "File2=%D/b.txt"}) << none << none
            << QStringList{"%D/c.txt", "%D/b.txt"};
        // Loading does not apply the limit; all twelve entries stay until something is added.
        QTest::newRow("a hand-edited section over ten is loaded whole")
            << section(numbered("File%1=%D/s%1.txt", 1, 12)) << none << none
            << numbered("%D/s%1.txt", 1, 12);
        // The new entry and s1 to s9 make ten, so s10, s11 and s12 are dropped in one go.
        QTest::newRow("and cut to ten by the next add")
            << section(numbered("File%1=%D/s%1.txt", 1, 12)) << none << QStringList{"+%D/new.txt"}
            << QStringList{"%D/new.txt"} + numbered("%D/s%1.txt", 1, 9);
        QTest::newRow("command-line file already stored is not listed twice")
            << section({"File1=%D/a.txt", "File2=%D/b.txt"}) << none << QStringList{"+%D/B.TXT"}
            << QStringList{"%D/B.TXT", "%D/a.txt"};
        // "a.txt" and "A.txt" both match the added path, so removing only the first match would
        // leave a duplicate behind.
        QTest::newRow("stored duplicates from an older run all give way")
            << section({"File1=%D/a.txt", "File2=%D/b.txt", "File3=%D/A.txt"}) << none
            << QStringList{"+%D/a.txt"} << QStringList{"%D/a.txt", "%D/b.txt"};

        QTest::newRow("'=' in an added path is kept whole")
            << nothing << none << QStringList{"+%D/k=v.txt", "+%D/b.txt"}
            << QStringList{"%D/b.txt", "%D/k=v.txt"};
        // Only the first "=" in a line separates key from value; later ones belong to the path.
        QTest::newRow("'=' in a stored path is kept whole")
            << section({"File1=%D/k=v=w.txt", "File2=%D/=.txt"}) << none << none
            << QStringList{"%D/k=v=w.txt", "%D/=.txt"};
        QTest::newRow("a stored path with '=' is found as a duplicate")
            << section({"File1=%D/a.txt", "File2=%D/x=1.txt"}) << none << QStringList{"+%D/X=1.txt"}
            << QStringList{"%D/X=1.txt", "%D/a.txt"};

        // The list is d, c, b, a before the clean-up. The two missing files are neighbours at its
        // end, where a loop that removes by index could skip one or run past the end.
        QTest::newRow("remove obsolete with the last two gone")
            << nothing << QStringList{"c.txt", "d.txt"}
            << QStringList{"+%D/a.txt", "+%D/b.txt", "+%D/c.txt", "+%D/d.txt", "obsolete"}
            << QStringList{"%D/d.txt", "%D/c.txt"};
        // "sub/" is created as a folder, so the path exists and is still dropped: an entry must be
        // a file to stay.
        QTest::newRow("remove obsolete keeps the order and drops folders")
            << nothing << QStringList{"a.txt", "sub/", "c.txt"}
            << QStringList{"+%D/a.txt", "+%D/sub", "+%D/gone.txt", "+%D/c.txt", "obsolete"}
            << QStringList{"%D/c.txt", "%D/a.txt"};
        // v.txt is not created. A path cut at its "=" would be taken for a missing file, and the
        // entry would be lost.
        QTest::newRow("remove obsolete keeps a stored path with '='")
            << section({"File1=%D/k=v.txt", "File2=%D/v.txt"}) << QStringList{"k=v.txt"}
            << QStringList{"obsolete"} << QStringList{"%D/k=v.txt"};
        // a.txt exists on disk and goes too; this command does not look at the files.
        QTest::newRow("remove all") << section({"File1=%D/a.txt"}) << QStringList{"a.txt"}
                                    << QStringList{"+%D/b.txt", "all"} << QStringList{};
        QTest::newRow("adding after remove all")
            << section({"File1=%D/a.txt"}) << none << QStringList{"all", "+%D/b.txt"}
            << QStringList{"%D/b.txt"};
    }
    void history()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        const QString ini = folder + QStringLiteral("/Vellumnote.ini");
        if (!stored.isEmpty())
            vntest::writeFile(ini, inFolder(QString::fromUtf8(stored), folder).toUtf8());
        // The files must exist before the steps run, because "obsolete" checks the disk.
        for (const QString &name : existing) {
            if (name.endsWith(u'/'))
                QVERIFY(QDir().mkpath(folder + u'/' + name));
            else
                vntest::writeFile(folder + u'/' + name, "text");
        }

        ReopenList list;
        list.load(ProfileFile(ini));
        // An unknown step fails the row, so a misspelled command cannot pass as one that did
        // nothing.
        for (const QString &step : inFolder(steps, folder)) {
            if (step.startsWith(u'+'))
                list.AddToHistory(step.mid(1));
            else if (step == QLatin1String("obsolete"))
                list.removeObsolete();
            else if (step == QLatin1String("all"))
                list.removeAll();
            else
                QFAIL(qPrintable("unknown step " + step));
        }
        QCOMPARE(list.entries(), inFolder(expected, folder));
    }

    // What Exit stores is what the next start loads, whatever the paths hold.
    void storedFormRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The "config" folder is not created here, so saving has to cope with its absence.
        ProfileFile settings(dir.path() + QStringLiteral("/config/Vellumnote.ini"));

        // Eleven paths, one more than the list holds, with characters that an INI reader could
        // take for syntax or trim away: "=", quotes, brackets, a semicolon, outer blanks and a
        // tab.
        const QStringList awkward{"/tmp/k=v.txt",
                                  "/tmp/a&b.txt",
                                  " /tmp/leading blank.txt",
                                  "/tmp/trailing blank ",
                                  "\"quoted\"",
                                  "/tmp/[x].txt",
                                  "/tmp/;not a comment.txt",
                                  "/tmp/Grüße.txt",
                                  "/tmp/tab\there",
                                  "relative/name.txt",
                                  "/tmp/eleventh.txt"};
        ReopenList full;
        // Added from last to first, since each add goes to the top: the list ends up in the order
        // of `awkward`, and "eleventh", added first, is the one pushed out.
        for (auto path = awkward.crbegin(); path != awkward.crend(); ++path)
            full.AddToHistory(*path);
        QCOMPARE(full.count(), ReopenList::MaxEntries);
        QVERIFY(full.save(settings));

        ReopenList reloaded;
        reloaded.load(settings);
        QCOMPARE(reloaded.entries(), awkward.mid(0, ReopenList::MaxEntries));
        // The key is written in lower case on purpose of the lookup: it must find the entry stored
        // as File10, whose value is the tenth path, at index 9.
        QCOMPARE(settings.readString(Section, QStringLiteral("file10"), QString()), awkward.at(9));

        // A shorter list leaves no entry of the longer one behind; keys past
        // its end are present and empty.
        ReopenList shorter;
        shorter.AddToHistory(QStringLiteral("/tmp/b.txt"));
        shorter.AddToHistory(QStringLiteral("/tmp/a.txt"));
        QVERIFY(shorter.save(settings));
        // `reloaded` still holds ten entries here, so this also shows that load() replaces the
        // list instead of adding to it.
        reloaded.load(settings);
        QCOMPARE(reloaded.entries(), (QStringList{"/tmp/a.txt", "/tmp/b.txt"}));
        QCOMPARE(settings.readString(Section, QStringLiteral("File3"), QStringLiteral("<none>")),
                 QString());

        // After Remove All the next start has an empty list, and all ten keys
        // stay in the file, empty.
        shorter.removeAll();
        QVERIFY(shorter.save(settings));
        reloaded.load(settings);
        QVERIFY(reloaded.isEmpty());
        for (int n = 1; n <= ReopenList::MaxEntries; ++n)
            QCOMPARE(
                settings.readString(Section, ReopenList::storedKey(n), QStringLiteral("<none>")),
                QString());
        // Here the default does come back: no key past the tenth is written.
        QCOMPARE(settings.readString(Section, QStringLiteral("File11"), QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
    }

    void noSettingsFileLoadsEmpty()
    {
        ReopenList list;
        // The entry is there beforehand so that load() has something to clear; an empty list would
        // prove nothing.
        list.AddToHistory(QStringLiteral("/tmp/left over.txt"));
        list.load(ProfileFile(vntest::environment().root() + QStringLiteral("/missing/x.ini")));
        QVERIFY(list.isEmpty());
    }

    void messages()
    {
        const QString path = QStringLiteral("/home/ann/k=v.txt");
        // These texts are compared to the letter, including the two blanks after the full stop.
        QCOMPARE(ReopenList::noLongerExistsMessage(path),
                 QStringLiteral("File /home/ann/k=v.txt no longer exists.  Use 'Remove Obsolete' "
                                "to get rid of old files."));
        QCOMPARE(ReopenList::OpenErrorCaption, QStringLiteral("Open Error"));
        QCOMPARE(ReopenList::RemoveObsoleteCaption, QStringLiteral("Remove Obsolete"));
        QCOMPARE(ReopenList::RemoveAllCaption, QStringLiteral("Remove All"));
    }

    // A menu item shows the whole path: Qt takes a single "&" as the marker
    // of a mnemonic and would hide it.
    void menuCaptionShowsThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/home/ann/notes.txt";
        QTest::newRow("ampersand") << "/home/ann/R&D/a&b.txt";
        // Qt shows "&&" in a caption as one "&", so a path passed on unchanged would lose a
        // character here.
        QTest::newRow("double ampersand") << "/tmp/a&&b.txt";
        QTest::newRow("trailing ampersand") << "/tmp/a&";
        // A name that is not UTF-8 shows its bytes as Windows-1252 characters.
        QTest::newRow("name not UTF-8") << "/tmp/R&D " + QString(QChar(0xDCE9)) + ".txt";
    }
    void menuCaptionShowsThePath()
    {
        // The expected text is pathForDisplay(path), not the path, because the name that is not
        // UTF-8 is shown with other characters than the string holds.
        QFETCH(QString, path);
        QAction item(ReopenList::menuCaption(path));
        // iconText() is the caption with the mnemonic markers taken out.
        QCOMPARE(item.iconText(), pathForDisplay(path));
    }
};

VN_TEST_MAIN(ReopenListTest)
#include "tst_reopenlist.moc"

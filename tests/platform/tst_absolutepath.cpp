/*
 * Builds one small tree of folders, text files and links, then sends a table of paths through
 * absoluteFilePath() twice: once with the base folder passed in, once with that folder made the
 * current one of the process. The result is compared as a string, and then by opening the relative
 * and the absolute path and comparing what they read. The four text files hold different words, so
 * a result that names the wrong one is caught by its bytes. The rows rely on the tree from
 * initTestCase(), which Qt Test runs before the other slots.
 */
#include "platform/AbsolutePath.h"
#include "shared/AppInfo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Paths made absolute against a base folder, symbolic links kept as given:
// the result must always name the file the system itself would open.
class AbsolutePathTest : public QObject
{
    Q_OBJECT

    QString base;

private slots:
    void initTestCase()
    {
        base = vntest::environment().root() + "/paths";
        // base/real/inner/a.txt, base/x/a.txt, base/link -> real/inner,
        // base/dangling -> nowhere
        QVERIFY(QDir().mkpath(base + "/real/inner/sub"));
        QVERIFY(QDir().mkpath(base + "/x"));
        vntest::writeFile(base + "/real/inner/a.txt", "inner");
        vntest::writeFile(base + "/real/a.txt", "real");
        vntest::writeFile(base + "/x/a.txt", "x");
        vntest::writeFile(base + "/a.txt", "base");
        QVERIFY(QFile::link(base + "/real/inner", base + "/link"));
        // QFile::link() does not need its target to exist. Nothing here creates base/nowhere, so
        // the link stays broken.
        QVERIFY(QFile::link(base + "/nowhere", base + "/dangling"));
    }

    void madeAbsolute_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("from");     // below base
        QTest::addColumn<QString>("expected"); // below base, or absolute

        QTest::newRow("bare name") << "a.txt"
                                   << "x"
                                   << "x/a.txt";
        QTest::newRow("dot slash") << "./a.txt"
                                   << "x"
                                   << "x/a.txt";
        QTest::newRow("parent") << "../x/a.txt"
                                << "real"
                                << "x/a.txt";
        QTest::newRow("doubled slashes and dots") << ".//x/./a.txt"
                                                  << ""
                                                  << "x/a.txt";
        QTest::newRow("absolute stays") << "/etc/hostname"
                                        << "x"
                                        << "/etc/hostname";
        QTest::newRow("absolute cleaned") << "/etc/../etc/./hostname"
                                          << "x"
                                          << "/etc/hostname";
        // No ".." follows the link, so it stays in the result. Resolving it would give
        // real/inner/a.txt, the same file under another name.
        QTest::newRow("link kept") << "link/a.txt"
                                   << ""
                                   << "link/a.txt";
        // The system goes up from the link's target, not from the link.
        QTest::newRow("parent of a link") << "link/../a.txt"
                                          << ""
                                          << "real/a.txt";
        // sub is a real folder inside the link's target, so going up from it lands in real/inner
        // again, which "link" still names. Only "sub/.." drops out.
        QTest::newRow("parent of a folder in a link") << "link/sub/../a.txt"
                                                      << ""
                                                      << "link/a.txt";
        // There is no target to go up from, so the ".." has to stay and neither path opens.
        // Shortened to a.txt, the result would name base/a.txt, which does exist.
        QTest::newRow("parent of a dangling link") << "dangling/../a.txt"
                                                   << ""
                                                   << "dangling/../a.txt";
        // The parent of / is / itself, so surplus ".." parts at the front vanish.
        QTest::newRow("above the root") << "/../../etc/hostname"
                                        << ""
                                        << "/etc/hostname";
        QTest::newRow("name with spaces and =") << "my notes = 1.txt"
                                                << "x"
                                                << "x/my notes = 1.txt";
    }

    void madeAbsolute()
    {
        QFETCH(QString, path);
        QFETCH(QString, from);
        QFETCH(QString, expected);
        // An empty `from` means base itself; joined like the others it would end in a slash.
        const QString folder = from.isEmpty() ? base : base + '/' + from;
        const QString wanted = expected.startsWith('/') ? expected : base + '/' + expected;
        QCOMPARE(absoluteFilePath(path, folder), wanted);

        // The same against the current folder, and the file named is the one
        // the system opens for the relative path.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        const QString result = absoluteFilePath(path);
        QFile relative(path);
        QFile absolute(result);
        const bool relativeOpens = relative.open(QIODevice::ReadOnly);
        const bool absoluteOpens = absolute.open(QIODevice::ReadOnly);
        // A file that does not open counts as empty. When both fail, as for the dangling link, the
        // comparison of the two open results decides.
        const QByteArray relativeBytes = relativeOpens ? relative.readAll() : QByteArray();
        const QByteArray absoluteBytes = absoluteOpens ? absolute.readAll() : QByteArray();
        // The current folder belongs to the whole process, and a failed QCOMPARE leaves the
        // function at once, so it is put back before the checks. Both opens have to come earlier,
        // while the relative path still means the right file.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(result, wanted);
        QCOMPARE(absoluteOpens, relativeOpens);
        QCOMPARE(absoluteBytes, relativeBytes);
    }

    // An empty path is not taken for the base folder.
    void emptyStaysEmpty() { QCOMPARE(absoluteFilePath(QString()), QString()); }
};

VN_TEST_MAIN(AbsolutePathTest)
#include "tst_absolutepath.moc"

/*
 * Calls the functions of DocumentRules with fixed input and compares the results: which tab
 * becomes active after a close, which part of a path is the file name, whether a path is already
 * in a list, and how the message about an open file reads. Paths are plain strings here, and no
 * window or file takes part. Qt Test finds each table by the test's name plus _data, so the two
 * must be renamed together.
 */
#include "document/DocumentRules.h"
#include "support/TestSupport.h"

class DocumentRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows all fit (closed + 1) modulo remaining, where remaining counts the tabs after the
    // close. Closing C gives 3 mod 3 = 0, which is A; closing D gives 4 mod 3 = 1, which is B.
    void tabAfterClose_data()
    {
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("expected");
        // Tabs A B C D, indexes 0..3; the result indexes the tabs left over.
        QTest::newRow("closing B activates D") << 1 << 3 << 2;
        QTest::newRow("closing C activates A") << 2 << 3 << 0;
        QTest::newRow("closing D activates B") << 3 << 3 << 1;
        QTest::newRow("closing A activates C") << 0 << 3 << 1;
        QTest::newRow("closing A of A B activates B") << 0 << 1 << 0;
        QTest::newRow("closing B of A B activates A") << 1 << 1 << 0;
    }
    void tabAfterClose()
    {
        QFETCH(int, closed);
        QFETCH(int, remaining);
        QFETCH(int, expected);
        QCOMPARE(DocumentRules::tabToActivateAfterClose(closed, remaining), expected);
    }

    // In the last row 0xDCE9 carries the raw byte E9 as 0xDC00 plus the byte, and it is shown as
    // é.
    void fileNamePart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absolute") << "/home/ann/notes.txt"
                                  << "notes.txt";
        QTest::newRow("bare name") << "notes.txt"
                                   << "notes.txt";
        QTest::newRow("relative") << "work/a b.txt"
                                  << "a b.txt";
        QTest::newRow("backslash is part of the name") << "/tmp/a\\b.txt"
                                                       << "a\\b.txt";
        QTest::newRow("trailing slash") << "/tmp/"
                                        << "";
        // A name that is not UTF-8 (its bytes kept as pathFromNative keeps
        // them) shows its bytes as Windows-1252 characters.
        QTest::newRow("name not UTF-8")
            << "/tmp/d" + QString(QChar(0xDCE9)) + "/caf" + QString(QChar(0xDCE9)) + " \u20ac.txt"
            << QString::fromUtf8("caf\u00e9 \u20ac.txt");
    }
    void fileNamePart()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(DocumentRules::fileNamePart(path), expected);
    }

    void containsPath_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        // The list holds an empty string, so the row with an empty path tests a rule and not mere
        // absence.
        const QStringList open{QString(), "/tmp/Notes.TXT", "/tmp/straße.txt"};
        QTest::newRow("same") << open << "/tmp/Notes.TXT" << true;
        QTest::newRow("other letter case") << open << "/TMP/notes.txt" << true;
        // Letter case is compared character by character: ß does not match SS, although that is
        // its usual upper-case form.
        QTest::newRow("non-ASCII letter case") << open << "/tmp/STRASSE.txt" << false;
        QTest::newRow("accented upper case") << QStringList{"/tmp/é.txt"} << "/tmp/É.TXT" << true;
        // Paths are compared as text, so "/./" is not resolved even though it leads to the same
        // file.
        QTest::newRow("not normalised") << open << "/tmp/./Notes.TXT" << false;
        QTest::newRow("empty never matches") << open << "" << false;
        QTest::newRow("different") << open << "/tmp/notes.tx" << false;
    }
    void containsPath()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(DocumentRules::containsPath(paths, path), expected);
    }

    void alreadyOpenMessage()
    {
        QCOMPARE(DocumentRules::alreadyOpenMessage(QStringLiteral("/home/ann/k=v.txt")),
                 QStringLiteral("File /home/ann/k=v.txt is already open."));
    }
};

VN_TEST_MAIN(DocumentRulesTest)
#include "tst_documentrules.moc"

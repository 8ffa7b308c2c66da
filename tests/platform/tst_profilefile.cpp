/*
 * Checks how ProfileFile reads, rewrites and refuses settings files, mostly by comparing the exact
 * bytes left on disk. The data-driven tests put a row's bytes at a path from freshPath(), make a
 * call or two and compare; where a column may be null, null means an absent file or key and is
 * kept apart from empty. Other tests look at modes, inodes and folder listings to see how a write
 * reached the disk. The last one starts this binary twice as competing writers, so main() must
 * look at its first argument before Qt Test takes over, and a go file releases both writers
 * together.
 */
#include "platform/ProfileFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The cross-process test runs this very binary as its writers.
const char WriterSwitch[] = "--profile-writer";
// Used by the writer processes and by the parent that checks their work, so both sides must take
// the section name from here.
const QString RaceSection = QStringLiteral("Race");
// A text that no test stores: getting it back means that nothing was read, whereas a key stored
// with an empty value reads as an empty string.
const QString Default = QStringLiteral("<default>");

// Gives every call a folder of its own, profile1, profile2 and so on, so that a lock file or
// leftover of one row cannot show up in another. The folder is only named here, not made; code
// that needs it beforehand, such as the mkfifo call, has to create it.
QString freshPath()
{
    static int counter = 0;
    return vntest::environment().root() +
           QStringLiteral("/profile%1/Vellumnote.ini").arg(++counter);
}

// Returns the mode of the path itself, or -1, which equals no real mode, when there is nothing
// there.
int fileMode(const QString &path)
{
    struct stat info = {};
    // lstat does not follow a symbolic link, so a caller that wants the mode of a linked file must
    // pass the target's path.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100600 for a regular
    // file becomes 0600.
    return static_cast<int>(info.st_mode & 07777);
}

// Derives the value from the key alone, so the parent can work out what each writer must have
// stored without hearing from it: "a0" gives "value of a0".
QString writerValue(const QString &key)
{
    return QStringLiteral("value of ") + key;
}

// Writer mode: waits for the go file, so both writers start together, then
// writes `count` keys of its own and, every time, the one key both share.
int runWriter(int argc, char **argv)
{
    // Six arguments: the program, WriterSwitch, the settings path, the go file, the key prefix and
    // the count. The exit codes tell the parent what went wrong: 2 for a wrong call, 3 for a go
    // file that did not come, 1 for a failed write.
    if (argc != 6)
        return 2;
    ProfileFile profile(QString::fromLocal8Bit(argv[2]));
    const QString goFile = QString::fromLocal8Bit(argv[3]);
    const QString prefix = QString::fromLocal8Bit(argv[4]);
    const int count = std::atoi(argv[5]);
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(goFile)) {
        // Ends the wait after a minute, so a writer whose parent gave up before making the go file
        // does not stay behind for good.
        if (waited.elapsed() > 60000)
            return 3;
        QThread::msleep(1);
    }
    bool allWritten = true;
    for (int i = 0; i < count; ++i) {
        const QString key = prefix + QString::number(i);
        // The write stands to the left of &&, so it still runs after an earlier one has failed;
        // with the operands swapped, the first failure would skip all later writes.
        allWritten = profile.writeString(RaceSection, key, writerValue(key)) && allWritten;
        // Both writers overwrite this key on every round. With a count of 200 the last value from
        // writer a is "a199", which the parent relies on.
        allWritten = profile.writeString(RaceSection, QStringLiteral("Shared"), key) && allWritten;
    }
    return allWritten ? 0 : 1;
}

// Limits the size of files this process may write, so a write fails with
// EFBIG the way it does on a full disk; for root too.
class FileSizeLimit
{
public:
    // Lowers the limit for the whole process until the object is destroyed, so it should enclose
    // no more than the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it first
        // lets the write return an error instead, which the tested code can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores in the reverse order: the limit goes back before the signal handler, so there is no
    // moment at which the low limit is in force while SIGXFSZ could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};

// Bytes of a literal that may hold NUL characters.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    // The length is passed explicitly because the constructor taking just a pointer stops at the
    // first NUL. N counts the NUL that ends the literal, hence N - 1: "a\0b" has N = 4 and gives
    // three bytes.
    return QByteArray(literal, N - 1);
}

// Joins `times` copies of the line. The whole size is reserved first, so the hundreds of thousands
// of appends in the large rows do not keep moving the buffer.
QByteArray repeated(const QByteArray &line, int times)
{
    QByteArray result;
    result.reserve(line.size() * times);
    for (int i = 0; i < times; ++i)
        result += line;
    return result;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once per row, so the two names must stay in
// step.
class TestProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void parsesIntegers_data();
    void parsesIntegers();
    void readsText_data();
    void readsText();
    void readsIntegersAndColours_data();
    void readsIntegersAndColours();
    void readsFlags_data();
    void readsFlags();
    void writesInPlace_data();
    void writesInPlace();
    void writesNumbersAndFlags();
    void takesAValueOnce();
    void roundTripsEveryValue_data();
    void roundTripsEveryValue();
    void refusesNamesTheFormatCannotHold_data();
    void refusesNamesTheFormatCannotHold();
    void readsSectionValues();
    void survivesHugeAndBrokenFiles_data();
    void survivesHugeAndBrokenFiles();
    void refusesWhatIsNoSettingsFile_data();
    void refusesWhatIsNoSettingsFile();
    void keepsLargeValueWhole();
    void keepsFilesForTheUserAlone();
    void leavesFileAloneWhenNothingChanges();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void writesThroughSymbolicLink();
    void concurrentWritersLoseNothing();
};

// Rows marked invalid carry 0 as a filler; the test looks at the value column only when the row is
// valid.
void TestProfileFile::parsesIntegers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << u"0"_s << true << 0;
    QTest::newRow("decimal") << u"670"_s << true << 670;
    QTest::newRow("minus") << u"-5"_s << true << -5;
    QTest::newRow("plus") << u"+7"_s << true << 7;
    QTest::newRow("leading zeros") << u"007"_s << true << 7;
    QTest::newRow("int max") << u"2147483647"_s << true << 2147483647;
    // The literal 2147483648 does not fit an int, so the smallest int is built from the largest
    // one.
    QTest::newRow("int min") << u"-2147483648"_s << true << int(-2147483647 - 1);
    QTest::newRow("dollar hex") << u"$FF"_s << true << 255;
    QTest::newRow("dollar hex lower case") << u"$ff"_s << true << 255;
    QTest::newRow("0x hex") << u"0xff"_s << true << 255;
    QTest::newRow("0X hex") << u"0X10"_s << true << 16;
    // The sign goes before the hex prefix; a sign after it, as in the "0x-5" row, is refused.
    QTest::newRow("negative hex") << u"-$10"_s << true << -16;
    // Hex may use all 32 bits and is then taken as a signed number: 0x80000005 is 2147483653, and
    // minus 4294967296 that is -2147483643.
    QTest::newRow("system colour wraps") << u"0x80000005"_s << true << -2147483643;
    QTest::newRow("all bits wrap to -1") << u"$FFFFFFFF"_s << true << -1;
    // Sixteen digits, yet valid: what counts is whether the value fits 32 bits, not how many
    // digits are written.
    QTest::newRow("hex leading zeros") << u"0x00000000000000FF"_s << true << 255;
    // Decimal does not wrap as hex does. One above the largest int is refused, although the same
    // number written as $80000000 would fit the 32 bits.
    QTest::newRow("decimal overflow") << u"2147483648"_s << false << 0;
    QTest::newRow("negative overflow") << u"-2147483649"_s << false << 0;
    QTest::newRow("long digit run") << u"99999999999999999999999"_s << false << 0;
    // The first value that needs a 33rd bit; it is refused rather than cut down to 0.
    QTest::newRow("hex over 32 bits") << u"$100000000"_s << false << 0;
    QTest::newRow("0x alone") << u"0x"_s << false << 0;
    QTest::newRow("dollar alone") << u"$"_s << false << 0;
    QTest::newRow("hex without digits") << u"0xg"_s << false << 0;
    QTest::newRow("hex with sign inside") << u"0x-5"_s << false << 0;
    QTest::newRow("trailing letters") << u"12abc"_s << false << 0;
    QTest::newRow("empty") << u""_s << false << 0;
    QTest::newRow("blanks") << u"  "_s << false << 0;
    // The parser itself does not trim. "  12\t" in a file still reads as 12 because the blanks
    // around a value are removed before it is parsed.
    QTest::newRow("leading blank") << u" 5"_s << false << 0;
    QTest::newRow("trailing blank") << u"5 "_s << false << 0;
    QTest::newRow("sign alone") << u"-"_s << false << 0;
    QTest::newRow("two signs") << u"--5"_s << false << 0;
    QTest::newRow("fraction") << u"1.5"_s << false << 0;
    // U+0663 is the Arabic-Indic digit three, which Unicode counts as a decimal digit. The parser
    // takes ASCII digits alone.
    QTest::newRow("non-ASCII digit") << u"\u0663"_s << false << 0;
    QTest::newRow("word") << u"red"_s << false << 0;
}

void TestProfileFile::parsesIntegers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    const std::optional<int> parsed = parseProfileInteger(text);
    // Checked before the value: a mismatch here leaves the test, so the dereference below cannot
    // hit an empty optional.
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void TestProfileFile::readsText_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file at all
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString dirs = QStringLiteral("Directories");
    const QString cur = QStringLiteral("Current");
    // QByteArray() is null and QByteArray("") in the next row is empty but not null; that
    // difference decides whether readsText() creates a file at all.
    QTest::newRow("no file") << QByteArray() << dirs << cur << Default;
    QTest::newRow("empty file") << QByteArray("") << dirs << cur << Default;
    QTest::newRow("plain value") << QByteArray("[Directories]\nCurrent=/home/x\n") << dirs << cur
                                 << u"/home/x"_s;
    // A key that is present counts even with nothing after the equals sign; the default is for
    // keys that are missing.
    QTest::newRow("empty value is not the default")
        << QByteArray("[Directories]\nCurrent=\n") << dirs << cur << u""_s;
    QTest::newRow("blank value is empty")
        << QByteArray("[Directories]\nCurrent= \t \n") << dirs << cur << u""_s;
    QTest::newRow("missing key") << QByteArray("[Directories]\nOther=1\n") << dirs << cur
                                 << Default;
    QTest::newRow("key of another section")
        << QByteArray("[Directories]\n[Else]\nCurrent=/x\n") << dirs << cur << Default;
    QTest::newRow("key before any section")
        << QByteArray("Current=/x\n[Directories]\n") << dirs << cur << Default;
    QTest::newRow("section and key in other case")
        << QByteArray("[DIRECTORIES]\ncurrent=/x\n") << dirs << cur << u"/x"_s;
    // Ignoring case has to work beyond ASCII: Ä matches ä and Ü matches ü, so comparing the UTF-8
    // bytes with ASCII folding would not be enough.
    QTest::newRow("non-ASCII names in other case")
        << QByteArray("[ÄRGER]\nSCHLÜSSEL=1\n") << QStringLiteral("ärger")
        << QStringLiteral("schlüssel") << u"1"_s;
    // U+FEFF is a character of the name, not a byte-order mark, once the file has begun.
    QTest::newRow("name starting with U+FEFF is another name")
        << QByteArray("[Directories]\n\xEF\xBB\xBF"
                      "Current=/x\n")
        << dirs << cur << Default;
    // The same bytes as in the row above, now asked for by the full name. The literal is split
    // after \xBF because a hex escape swallows every hex digit behind it, and the C of Current is
    // one.
    QTest::newRow("name starting with U+FEFF")
        << QByteArray("[Directories]\n\xEF\xBB\xBF"
                      "Current=/x\n")
        << dirs << QStringLiteral("\uFEFFCurrent") << u"/x"_s;
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ Directories ]\t\n \t Current \t=\t /a b \t\n") << dirs << cur
        << u"/a b"_s;
    QTest::newRow("CR LF line breaks")
        << QByteArray("[Directories]\r\nCurrent=/x\r\n") << dirs << cur << u"/x"_s;
    QTest::newRow("first equals sign splits")
        << QByteArray("[Directories]\nCurrent=/home/x=y\n") << dirs << cur << u"/home/x=y"_s;
    // The first match wins without regard to spelling: "current" is taken although a later key has
    // exactly the case asked for.
    QTest::newRow("first of duplicate keys")
        << QByteArray("[Directories]\ncurrent=/1\nCurrent=/2\n") << dirs << cur << u"/1"_s;
    // The search goes on into the later [directories] section, since the first one lacks the key,
    // but passes over the same key in [B].
    QTest::newRow("duplicate sections count as one")
        << QByteArray("[Directories]\nOther=1\n[B]\nCurrent=/b\n[directories]\nCurrent=/2\n")
        << dirs << cur << u"/2"_s;
    QTest::newRow("earlier duplicate section wins")
        << QByteArray("[Directories]\nCurrent=/1\n[Directories]\nCurrent=/2\n") << dirs << cur
        << u"/1"_s;
    // "[broken" is treated as an ordinary line without meaning, so the key below it still belongs
    // to [Directories].
    QTest::newRow("bracket line without closing bracket opens no section")
        << QByteArray("[Directories]\n[broken\nCurrent=/x\n") << dirs << cur << u"/x"_s;
    QTest::newRow("section name ends at last bracket")
        << QByteArray("[Directories] ; note\nCurrent=/x\n") << dirs << cur << u"/x"_s;
    QTest::newRow("line without equals sign is skipped")
        << QByteArray("[Directories]\nCurrent\nCurrent=/x\n") << dirs << cur << u"/x"_s;
    QTest::newRow("last line without line break")
        << QByteArray("[Directories]\nCurrent=/x") << dirs << cur << u"/x"_s;
    QTest::newRow("CR ending the file")
        << QByteArray("[Directories]\nCurrent=/x\r") << dirs << cur << u"/x"_s;
    QTest::newRow("byte order mark before first section")
        << QByteArray("\xEF\xBB\xBF[Directories]\nCurrent=/x\n") << dirs << cur << u"/x"_s;
    // Holds NUL bytes, so it goes through bytes(). The junk stands before the section, inside it
    // and after the key, and must neither end the section nor hide the key.
    QTest::newRow("garbage and invalid UTF-8 lines around")
        << bytes("\xff\xfe\x00\x01\n[Directories]\n\xc3\x28\n\x00=\x00\nCurrent=/x\n\x80\n") << dirs
        << cur << u"/x"_s;
    // \f is not one of the known escapes, so the backslash stays in the value instead of being
    // dropped. Paths that people quoted by hand depend on this.
    QTest::newRow("hand-written quoted path keeps backslash")
        << QByteArray("[Directories]\nCurrent=\"C:\\foo\"\n") << dirs << cur << u"C:\\foo"_s;
    QTest::newRow("quoted escapes") << QByteArray("[Directories]\nCurrent=\"a\\nb\\\"c\\\\d\\r\"\n")
                                    << dirs << cur << u"a\nb\"c\\d\r"_s;
    QTest::newRow("blanks outside quotes")
        << QByteArray("[Directories]\nCurrent=  \" x \"  \n") << dirs << cur << u" x "_s;
    QTest::newRow("empty quotes") << QByteArray("[Directories]\nCurrent=\"\"\n") << dirs << cur
                                  << u""_s;
    // One character cannot be both the opening and the closing quote, so it is the value itself.
    QTest::newRow("single quote character")
        << QByteArray("[Directories]\nCurrent=\"\n") << dirs << cur << u"\""_s;
    // Quotes enclose a value only when they are its first and its last character; here the value
    // begins with "say".
    QTest::newRow("quote at one end only")
        << QByteArray("[Directories]\nCurrent=say \"hi\"\n") << dirs << cur << u"say \"hi\""_s;
    QTest::newRow("backslash before closing quote")
        << QByteArray("[Directories]\nCurrent=\"a\\\"\n") << dirs << cur << u"a\\"_s;
    // Escapes are decoded only inside enclosing quotes, so the \n in this path stays a backslash
    // and a letter.
    QTest::newRow("plain backslashes stay")
        << QByteArray("[Directories]\nCurrent=C:\\new\\\n") << dirs << cur << u"C:\\new\\"_s;
}

void TestProfileFile::readsText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = freshPath();
    if (!file.isNull())
        vntest::writeFile(path, file);
    const ProfileFile profile(path);
    QCOMPARE(profile.readString(section, key, Default), expected);
}

void TestProfileFile::readsIntegersAndColours_data()
{
    QTest::addColumn<QByteArray>("value"); // null: the key is missing
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("expected");

    // The signed form of the hex value 0x80000005, which the rows below write both as a decimal
    // and as hex.
    const int systemWindow = -2147483643;
    QTest::newRow("decimal") << QByteArray("670") << 500 << 670;
    QTest::newRow("negative colour") << QByteArray("-2147483643") << 0 << systemWindow;
    QTest::newRow("colour as 0x hex") << QByteArray("0xFF") << 0 << 255;
    QTest::newRow("system colour as hex") << QByteArray("$80000005") << 0 << systemWindow;
    QTest::newRow("white") << QByteArray("16777215") << 0 << 16777215;
    QTest::newRow("letters give the default") << QByteArray("red") << systemWindow << systemWindow;
    QTest::newRow("empty gives the default") << QByteArray("") << 10 << 10;
    QTest::newRow("missing gives the default") << QByteArray() << 120 << 120;
    QTest::newRow("blanks around the number") << QByteArray("  12\t") << 0 << 12;
    QTest::newRow("quoted number") << QByteArray("\"12\"") << 0 << 12;
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would be 0; the expected 7 shows that
    // an overflow gives the default instead.
    QTest::newRow("overflow gives the default") << QByteArray("4294967296") << 7 << 7;
}

void TestProfileFile::readsIntegersAndColours()
{
    QFETCH(QByteArray, value);
    QFETCH(int, defaultValue);
    QFETCH(int, expected);

    const QString path = freshPath();
    // The section always holds another key, so the row without a value tests a missing key and not
    // an empty section.
    QByteArray file("[Colors]\nOther=1\n");
    if (!value.isNull())
        file += "Background=" + value + "\n";
    vntest::writeFile(path, file);
    // Section and key are asked for in another case than the file has, so number reading is
    // covered for that too.
    QCOMPARE(ProfileFile(path).readInteger("colors", "BACKGROUND", defaultValue), expected);
}

void TestProfileFile::readsFlags_data()
{
    QTest::addColumn<QByteArray>("value"); // null: the key is missing
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("one") << QByteArray("1") << false << true;
    QTest::newRow("zero") << QByteArray("0") << true << false;
    // Any number but zero is true, negative ones included.
    QTest::newRow("other number is true") << QByteArray("2") << false << true;
    QTest::newRow("negative is true") << QByteArray("-1") << false << true;
    QTest::newRow("hex zero is false") << QByteArray("$0") << true << false;
    // Words are not interpreted: "no" keeps a default of true, and "yes" in the next row keeps a
    // default of false.
    QTest::newRow("word gives default true") << QByteArray("no") << true << true;
    QTest::newRow("word gives default false") << QByteArray("yes") << false << false;
    QTest::newRow("empty gives default") << QByteArray("") << true << true;
    QTest::newRow("missing gives default true") << QByteArray() << true << true;
    QTest::newRow("missing gives default false") << QByteArray() << false << false;
}

void TestProfileFile::readsFlags()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);

    const QString path = freshPath();
    QByteArray file("[Options]\n");
    if (!value.isNull())
        file += "WordWrap=" + value + "\n";
    vntest::writeFile(path, file);
    QCOMPARE(ProfileFile(path).readBool("Options", "WordWrap", defaultValue), expected);
}

// The after column is the whole file, so a row fails if a write touches even one byte beyond the
// value or line it should change.
void TestProfileFile::writesInPlace_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file at all
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("creates the file") << QByteArray() << u"Font"_s << u"Name"_s << u"Courier New"_s
                                      << QByteArray("[Font]\nName=Courier New\n");
    QTest::newRow("names are trimmed") << QByteArray() << u" Font\t"_s << u"\tSize "_s << u"10"_s
                                       << QByteArray("[Font]\nSize=10\n");
    QTest::newRow("new section at the end") << QByteArray("[A]\nx=1\n") << u"B"_s << u"k"_s
                                            << u"v"_s << QByteArray("[A]\nx=1\n[B]\nk=v\n");
    // The last line has no line break, so one must be added first; otherwise the header would run
    // on as "x=1[B]".
    QTest::newRow("new section after unterminated last line")
        << QByteArray("[A]\nx=1") << u"B"_s << u"k"_s << u"v"_s
        << QByteArray("[A]\nx=1\n[B]\nk=v\n");
    // The new line goes right behind x=1, not to the end of the section, so the blank line and the
    // comment stay with [B], which they describe.
    QTest::newRow("new key after the last key of its section")
        << QByteArray("[A]\nx=1\n\n; about B\n[B]\ny=2\n") << u"a"_s << u"New"_s << u"3"_s
        << QByteArray("[A]\nx=1\nNew=3\n\n; about B\n[B]\ny=2\n");
    QTest::newRow("new key in a section without keys")
        << QByteArray("[A]\n[B]\n") << u"A"_s << u"k"_s << u"v"_s << QByteArray("[A]\nk=v\n[B]\n");
    QTest::newRow("new key after unterminated last line")
        << QByteArray("[A]\nx=1") << u"A"_s << u"y"_s << u"2"_s << QByteArray("[A]\nx=1\ny=2\n");
    // The file ends in a CR without an LF. The line break added before the new key completes it to
    // CR LF.
    QTest::newRow("new key after a CR ending the file")
        << QByteArray("[A]\nx=1\r") << u"A"_s << u"y"_s << u"2"_s
        << QByteArray("[A]\nx=1\r\ny=2\n");
    QTest::newRow("new key goes to the first of duplicate sections")
        << QByteArray("[A]\nx=1\n[B]\n[a]\nz=1\n") << u"A"_s << u"y"_s << u"2"_s
        << QByteArray("[A]\nx=1\ny=2\n[B]\n[a]\nz=1\n");
    // An added line ends in a plain LF even among CR LF lines; the lines around it keep the breaks
    // they had.
    QTest::newRow("new key among CR LF lines")
        << QByteArray("[A]\r\nx=1\r\n[B]\r\n") << u"A"_s << u"y"_s << u"2"_s
        << QByteArray("[A]\r\nx=1\r\ny=2\n[B]\r\n");
    QTest::newRow("replaces keeping CR LF")
        << QByteArray("[A]\r\nx=1\r\ny=2\r\n") << u"A"_s << u"x"_s << u"42"_s
        << QByteArray("[A]\r\nx=42\r\ny=2\r\n");
    // Only the old value is exchanged: the indent, the key's spelling and the two blanks after the
    // equals sign stay, while the blanks behind the old value go with it.
    QTest::newRow("replaces keeping the key's spelling")
        << QByteArray("[A]\n  Key =  old  \nz=1\n") << u"a"_s << u"KEY"_s << u"new"_s
        << QByteArray("[A]\n  Key =  new\nz=1\n");
    // Reading returns the first of duplicate keys, so that is the one to change; a write to the
    // second would not be seen.
    QTest::newRow("replaces the first of duplicate keys")
        << QByteArray("[A]\nk=1\nk=2\n") << u"A"_s << u"k"_s << u"9"_s
        << QByteArray("[A]\nk=9\nk=2\n");
    // The first [A] has no k. Instead of adding one there, the write finds the k that reading
    // would find, in the second [A].
    QTest::newRow("replaces a key of a later duplicate section")
        << QByteArray("[A]\nx=1\n[B]\nk=0\n[A]\nk=1\n") << u"A"_s << u"k"_s << u"2"_s
        << QByteArray("[A]\nx=1\n[B]\nk=0\n[A]\nk=2\n");
    QTest::newRow("replaces an empty value") << QByteArray("[A]\nk=\nz=1\n") << u"A"_s << u"k"_s
                                             << u"v"_s << QByteArray("[A]\nk=v\nz=1\n");
    QTest::newRow("replaces with an empty value")
        << QByteArray("[A]\nk=v\nz=1\n") << u"A"_s << u"k"_s << u""_s
        << QByteArray("[A]\nk=\nz=1\n");
    QTest::newRow("replaces unterminated last line")
        << QByteArray("[A]\nk=1") << u"A"_s << u"k"_s << u"22"_s << QByteArray("[A]\nk=22");
    QTest::newRow("keeps byte order mark")
        << QByteArray("\xEF\xBB\xBF[A]\nx=1\n") << u"A"_s << u"y"_s << u"2"_s
        << QByteArray("\xEF\xBB\xBF[A]\nx=1\ny=2\n");
    // A raw line break would split the value over two lines, so it is stored as a backslash and n
    // inside quotes and the entry stays on one line.
    QTest::newRow("line break quoted in place")
        << QByteArray("[A]\nk=1\nz=2\n") << u"A"_s << u"k"_s << u"a\nb"_s
        << QByteArray("[A]\nk=\"a\\nb\"\nz=2\n");
    // Reading trims the blanks around a plain value; the quotes are what keeps this one.
    QTest::newRow("leading blank quoted")
        << QByteArray("[A]\n") << u"A"_s << u"k"_s << u" x"_s << QByteArray("[A]\nk=\" x\"\n");
    // The value begins and ends with a quote and would lose both on reading if written as it is.
    // So it gets outer quotes, and each inner quote and backslash gets a backslash in front: "C:\"
    // becomes "\"C:\\\"".
    QTest::newRow("enclosing quotes quoted")
        << QByteArray("[A]\n") << u"A"_s << u"k"_s << u"\"C:\\\""_s
        << QByteArray("[A]\nk=\"\\\"C:\\\\\\\"\"\n");
    // A trailing backslash alone needs no quotes, since nothing is decoded in a plain value.
    QTest::newRow("folder written plainly")
        << QByteArray("[A]\n") << u"A"_s << u"k"_s << u"C:\\"_s << QByteArray("[A]\nk=C:\\\n");
    QTest::newRow("equals sign written plainly")
        << QByteArray("[A]\n") << u"A"_s << u"k"_s << u"/home/x=y"_s
        << QByteArray("[A]\nk=/home/x=y\n");
    QTest::newRow("UTF-8 names and value")
        << QByteArray("[Größe]\n") << u"GRÖßE"_s << u"Schlüssel"_s << u"✓"_s
        << QByteArray("[Größe]\nSchlüssel=✓\n");

    // Lines of every other kind stay byte for byte, on both sides of the value.
    const QByteArray garbage = bytes("\x00\xff\xfe binary\x01\n"
                                     "[unclosed\n"
                                     "no equals here\n"
                                     "\xc3\x28=invalid UTF-8\n"
                                     "; comment\r\n"
                                     "\r\n"
                                     "  \t\n"
                                     "\r");
    // The final CR of the garbage meets the LF in front of k and forms CR LF there, while at the
    // end of the file it stays a lone CR. Both places must come through unchanged.
    QTest::newRow("garbage and binary lines stay")
        << QByteArray("[A]\n" + garbage + "\nk=old\n" + garbage) << u"A"_s << u"k"_s << u"new"_s
        << QByteArray("[A]\n" + garbage + "\nk=new\n" + garbage);
}

void TestProfileFile::writesInPlace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const QString path = freshPath();
    if (!before.isNull())
        vntest::writeFile(path, before);
    ProfileFile profile(path);
    QVERIFY(profile.writeString(section, key, value));
    QCOMPARE(vntest::readFile(path), after);
    // Reading back with the names as they were passed in shows that trimming and case are treated
    // alike by write and read.
    QCOMPARE(profile.readString(section, key, Default), value);
}

void TestProfileFile::writesNumbersAndFlags()
{
    const QString path = freshPath();
    ProfileFile profile(path);
    QVERIFY(profile.writeInteger("Colors", "Background", -2147483643));
    QVERIFY(profile.writeInteger("Window State", "Left", 200));
    QVERIFY(profile.writeBool("Options", "WordWrap", true));
    QVERIFY(profile.writeBool("Options", "Toolbar", false));
    // Sections stand in the order of their first write, flags are stored as 1 and 0, and the
    // colour keeps its minus sign in decimal.
    QCOMPARE(vntest::readFile(path), QByteArray("[Colors]\nBackground=-2147483643\n"
                                                "[Window State]\nLeft=200\n"
                                                "[Options]\nWordWrap=1\nToolbar=0\n"));
    // Each default below differs from what was written, so a read that fell back to the default
    // would fail the comparison.
    QCOMPARE(profile.readInteger("Colors", "Background", 0), -2147483643);
    QCOMPARE(profile.readBool("Options", "WordWrap", false), true);
    QCOMPARE(profile.readBool("Options", "Toolbar", true), false);
}

void TestProfileFile::takesAValueOnce()
{
    const QString path = freshPath();
    ProfileFile profile(path);
    // Taking from a file that does not exist gives an empty string and, as the next check shows,
    // does not create the file.
    QCOMPARE(profile.takeString("File To Open", "File"), QString());
    QVERIFY(!QFile::exists(path));
    QVERIFY(profile.writeString("File To Open", "File", "/tmp/a b=c.txt"));
    QVERIFY(profile.writeString("Other", "Key", "kept"));
    // Taking reads the value and empties it in one call. The key and its section stay in the file
    // with nothing after the equals sign, so a second take finds an empty value.
    QCOMPARE(profile.takeString("file to open", "FILE"), QString("/tmp/a b=c.txt"));
    QCOMPARE(profile.takeString("File To Open", "File"), QString());
    QCOMPARE(vntest::readFile(path), QByteArray("[File To Open]\nFile=\n[Other]\nKey=kept\n"));
}

void TestProfileFile::roundTripsEveryValue_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << u"Courier New"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("folder") << u"C:\\"_s;
    QTest::newRow("equals sign") << u"/home/x=y"_s;
    QTest::newRow("LF") << u"line1\nline2"_s;
    QTest::newRow("CR LF") << u"a\r\nb"_s;
    QTest::newRow("lone CR") << u"\r"_s;
    QTest::newRow("only line breaks") << u"\n\n"_s;
    QTest::newRow("trailing line break") << u"x\n"_s;
    // Written raw, this value would add a section and a key of its own to the file.
    QTest::newRow("line break then section header") << u"x\n[Other]\nk=v"_s;
    QTest::newRow("leading blank") << u" x"_s;
    QTest::newRow("trailing tab") << u"x\t"_s;
    QTest::newRow("only blanks") << u"   "_s;
    QTest::newRow("enclosing quotes") << u"\"q\""_s;
    QTest::newRow("one quote") << u"\""_s;
    QTest::newRow("two quotes") << u"\"\""_s;
    QTest::newRow("quote at the start only") << u"\"abc"_s;
    // Here the backslash and the n are two characters of the value. They must not come back as a
    // line break.
    QTest::newRow("backslash n as text") << u"a\\nb"_s;
    QTest::newRow("quoted with escape-like text") << u"\"C:\\new\\\""_s;
    QTest::newRow("quoted with backslash before quote") << u"\"x\\\""_s;
    QTest::newRow("blank and trailing backslash") << u" \\"_s;
    QTest::newRow("non-ASCII") << QStringLiteral("Größe ✓ 😀");
    // The length is given because fromUtf8 would otherwise stop at the NUL after the first letter.
    QTest::newRow("NUL character") << QString::fromUtf8("a\0b", 3);
    QTest::newRow("section header text") << u"[Section]"_s;
    QTest::newRow("starts with equals sign") << u"=x"_s;
    QTest::newRow("semicolon") << u"; not a comment"_s;
    QTest::newRow("starts with byte-order mark") << QStringLiteral("\uFEFFx");
}

void TestProfileFile::roundTripsEveryValue()
{
    QFETCH(QString, value);

    const QString path = freshPath();
    // The key under test sits between two others, so damage to the line on either side of it would
    // show.
    vntest::writeFile(path, "[A]\nbefore=1\nk=old\nafter=2\n");
    ProfileFile profile(path);
    QVERIFY(profile.writeString("A", "k", value));
    QCOMPARE(profile.readString("A", "k", Default), value);
    // The value must not have broken the lines around it.
    QCOMPARE(vntest::readFile(path).count('\n'), 4);
    // readSectionValues() leaves out keys with an empty value, so the k line is expected only for
    // a value that is not empty, at index 1 between its neighbours.
    QStringList expectedLines{"before=1", "after=2"};
    if (!value.isEmpty())
        expectedLines.insert(1, "k=" + value);
    QStringList lines;
    profile.readSectionValues("A", lines);
    QCOMPARE(lines, expectedLines);

    // A new key in a new section takes the same form.
    QVERIFY(profile.writeString("B", "fresh", value));
    QCOMPARE(profile.readString("B", "fresh", Default), value);
    QCOMPARE(profile.readString("A", "after", Default), "2");
}

void TestProfileFile::refusesNamesTheFormatCannotHold_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");

    // Written out, the line would be a=b=v and read back as key a with the value b=v.
    QTest::newRow("equals sign in key") << u"A"_s << u"a=b"_s;
    QTest::newRow("line break in key") << u"A"_s << u"a\nb"_s;
    QTest::newRow("CR in key") << u"A"_s << u"a\rb"_s;
    // A line that starts with [x] would be read as a section header, not as a key.
    QTest::newRow("key opening with bracket") << u"A"_s << u"[x]"_s;
    QTest::newRow("empty key") << u"A"_s << u""_s;
    // Names are trimmed before use, so a name of blanks alone is an empty one.
    QTest::newRow("blank key") << u"A"_s << u" \t "_s;
    QTest::newRow("line break in section") << u"A\n[B"_s << u"k"_s;
}

void TestProfileFile::refusesNamesTheFormatCannotHold()
{
    QFETCH(QString, section);
    QFETCH(QString, key);

    const QString path = freshPath();
    const QByteArray before("[A]\nk=1\n");
    vntest::writeFile(path, before);
    ProfileFile profile(path);
    QVERIFY(!profile.writeString(section, key, "v"));
    QCOMPARE(vntest::readFile(path), before);
    // Reading with such a name is no error: it simply finds nothing, even in the section that
    // exists.
    QCOMPARE(profile.readString(section, key, Default), Default);
}

void TestProfileFile::readsSectionValues()
{
    const QString path = freshPath();
    ProfileFile profile(path);
    // The list starts with an entry of its own to show that readSectionValues() appends and does
    // not clear, also when there is no file.
    QStringList lines{"kept"};
    profile.readSectionValues("FileHistory", lines);
    QCOMPARE(lines, QStringList{"kept"});

    vntest::writeFile(path, "[FileHistory]\n"
                            "File1=/a\n"
                            "File2=\n"
                            "  File3 = /c  \n"
                            "no equals\n"
                            "[Other]\n"
                            "File4=/x\n"
                            "[fileHISTORY]\n"
                            "File5=\"/e\\nf\"\n"
                            "file1=/duplicate\n"
                            "File6=\"\"\n"
                            "File7=/g\n"
                            "\xEF\xBB\xBF"
                            "File8=/h");
    // Both sections of that name are joined. File2 and File6 are left out as empty, the second
    // once its quotes are removed, and file1 as a duplicate of File1. The other values come
    // trimmed and decoded, so File5 holds a real line break, and the last key keeps the U+FEFF in
    // its name.
    profile.readSectionValues("filehistory", lines);
    QCOMPARE(lines, (QStringList{"kept", "File1=/a", "File3=/c", "File5=/e\nf", "File7=/g",
                                 QStringLiteral("\uFEFFFile8=/h")}));

    lines.clear();
    profile.readSectionValues("Missing", lines);
    QVERIFY(lines.isEmpty());
}

void TestProfileFile::survivesHugeAndBrokenFiles_data()
{
    QTest::addColumn<QByteArray>("prefix");

    // Each just under the 1 MiB a settings file may have.
    QByteArray random(900 << 10, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(20240611);
    // The buffer is filled in words of four bytes. Its size, 921600, is a multiple of four; with
    // any other size the last bytes would stay uninitialised.
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    QTest::newRow("900 KB of random bytes") << random;
    QTest::newRow("brackets alone") << repeated("[\n", 450000);
    QTest::newRow("unclosed headers") << repeated("[abc\n", 180000);
    QTest::newRow("keys without equals sign") << repeated("Target\n", 130000);
    QTest::newRow("sections of other names") << repeated("[Other]\nkey=no\n", 60000);
    QTest::newRow("1000 KB line without break") << QByteArray(1000 << 10, 'x');
    QTest::newRow("900 KB of CRs") << QByteArray(900 << 10, '\r');
    QTest::newRow("900 KB of equals signs") << QByteArray(900 << 10, '=');
    // One single line of 900000 bytes in which quotes and backslashes alternate with text, a hard
    // case for code that looks for escapes.
    QTest::newRow("900 KB of quotes and backslashes") << repeated("key=\"\\", 150000);
}

void TestProfileFile::survivesHugeAndBrokenFiles()
{
    QFETCH(QByteArray, prefix);

    const QString path = freshPath();
    // The leading line break closes whatever line the prefix ends in; without it the header would
    // be part of the junk and the key could not be found.
    const QByteArray original = prefix + "\n[Target]\nkey=found\n";
    // A larger file would be refused as a whole, and the test would then say nothing about
    // parsing.
    QVERIFY(original.size() < ProfileFile::MaximumSize);
    vntest::writeFile(path, original);
    ProfileFile profile(path);
    QCOMPARE(profile.readString("Target", "key", Default), "found");
    QVERIFY(profile.writeString("Target", "new", "v"));
    // The junk in front must come back byte for byte, with the new key as the one addition.
    QCOMPARE(vntest::readFile(path), original + "new=v\n");
    QStringList lines;
    profile.readSectionValues("Target", lines);
    QCOMPARE(lines, (QStringList{"key=found", "new=v"}));
}

// A file larger than 1 MiB, or one that is no regular file, is no settings
// file: nothing is read from it, nothing is written to it, and it stays as it
// is, in either mode; opening a named pipe does not block.
void TestProfileFile::refusesWhatIsNoSettingsFile_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: a named pipe
    // The header and the key take 19 bytes, so the padding brings the file to exactly 1048577
    // bytes, one more than is allowed. The key stands at the very start, so a reader that merely
    // cut the file off would still find it.
    QTest::newRow("1 MiB and one byte")
        << "[Target]\nkey=found\n" + QByteArray((1 << 20) + 1 - 19, ';');
    QTest::newRow("100 MB") << "[Target]\nkey=found\n" +
                                   QByteArray("junk=\x01\xFF\n").repeated((100 << 20) / 9);
    QTest::newRow("named pipe") << QByteArray();
}

void TestProfileFile::refusesWhatIsNoSettingsFile()
{
    QFETCH(QByteArray, bytes);
    const QString path = freshPath();
    const QByteArray name = QFile::encodeName(path);
    // mkfifo does not create missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (bytes.isEmpty())
        QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    else
        vntest::writeFile(path, bytes);

    // Each way in is tried in turn. The reads give the default or nothing, the write reports
    // failure, and no call may hang on the pipe.
    ProfileFile onDisk(path);
    QCOMPARE(onDisk.readString("Target", "key", Default), Default);
    QCOMPARE(onDisk.readStringNow("Target", "key", Default), Default);
    QVERIFY(!onDisk.writeString("Target", "key", "new"));
    QCOMPARE(onDisk.takeString("Target", "key"), QString());
    QStringList lines;
    onDisk.readSectionValues("Target", lines);
    QCOMPARE(lines, QStringList());
    {
        // In this mode the write succeeds although the file is refused, and flush() has nothing to
        // report. The block destroys the object before the file is looked at again, so the check
        // below covers its destruction as well.
        ProfileFile inMemory(path, ProfileFile::Mode::InMemory);
        QCOMPARE(inMemory.readString("Target", "key", Default), Default);
        QVERIFY(inMemory.writeString("Target", "key", "new"));
        QVERIFY(inMemory.flush()); // nothing to do: not an error to report again
    }
    // A pipe has no content to compare, so it is enough that the path is still a pipe and was not
    // replaced by a regular file.
    if (bytes.isEmpty()) {
        struct stat info = {};
        QVERIFY(::lstat(name.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
    } else {
        QVERIFY(vntest::readFile(path) == bytes);
    }
    // Some rows are very large, so the file is removed before the next row adds its own.
    QFile::remove(path);
}

void TestProfileFile::keepsLargeValueWhole()
{
    const QString path = freshPath();
    QString value;
    const QString piece = QStringLiteral("line ✓ \"quoted\" C:\\dir =x\n");
    // A piece has 26 characters, but 32 bytes in the file: the check mark takes three bytes, and
    // both quotes, the backslash and the line break are escaped. 26924 pieces make about 862000
    // bytes, which is still below the limit of 1048576.
    while (value.size() < 700 * 1000)
        value += piece;
    value += QStringLiteral(" end");
    ProfileFile profile(path);
    QVERIFY(profile.writeString("Big", "Value", value));
    QVERIFY(profile.writeString("Big", "After", "1"));
    QCOMPARE(profile.readString("Big", "Value", Default), value);
    QCOMPARE(profile.readString("Big", "After", Default), "1");
    // A value that would make the file larger than 1 MiB is not stored: the
    // next start would not read the file.
    const QByteArray before = vntest::readFile(path);
    // Twice the value needs about 1.7 million bytes. The write reports failure and leaves the old
    // file as it is.
    QVERIFY(!profile.writeString("Big", "Value", value + value));
    QCOMPARE(vntest::readFile(path), before);
    // The refusal must not spoil the object: the next write that fits goes through and shrinks the
    // file.
    QVERIFY(profile.writeString("Big", "Value", "small"));
    QCOMPARE(vntest::readFile(path), QByteArray("[Big]\nValue=small\nAfter=1\n"));
}

void TestProfileFile::keepsFilesForTheUserAlone()
{
    // Neither owner nor nested exists yet, so the first write has to make both, and both must come
    // out with mode 0700.
    const QString folder = vntest::environment().root() + "/owner/nested";
    const QString path = folder + "/Vellumnote.ini";
    ProfileFile profile(path);
    QVERIFY(profile.writeString("A", "k", "v"));
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(fileMode(path + ".lock"), 0600);
    QCOMPARE(fileMode(folder), 0700);
    QCOMPARE(fileMode(vntest::environment().root() + "/owner"), 0700);

    // Opens the file to group and others, as another program might; the next write must bring it
    // back to 0600.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    QVERIFY(profile.writeString("A", "k", "w"));
    QCOMPARE(fileMode(path), 0600);
    // Nothing but the file and its lock is left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"Vellumnote.ini", "Vellumnote.ini.lock"}));
}

// Every start empties the hand-off slot; when it is empty already, the file
// is not written again (the same file, not a new copy of it), unless its
// mode is not the one a write gives it.
void TestProfileFile::leavesFileAloneWhenNothingChanges()
{
    const QString path = freshPath();
    // Gives 0 when stat fails. The check on the first inode rules that out, so two failed calls
    // cannot pass as the same file.
    const auto inode = [&path] {
        struct stat info = {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    ProfileFile profile(path);
    QVERIFY(profile.writeStringNow("File To Open", "File", ""));
    const QByteArray written = vntest::readFile(path);
    const ino_t first = inode();
    QVERIFY(first != 0);

    // One write at a time: a file written anew gets another inode while the
    // old one still exists, so an unchanged inode tells the file stayed.
    QVERIFY(profile.writeStringNow("File To Open", "File", ""));
    QCOMPARE(inode(), first);
    // The same empty value through writeString() and flush(), the other way to the disk, which
    // must spare the file too.
    QVERIFY(profile.writeString("File To Open", "File", ""));
    QVERIFY(profile.flush());
    QCOMPARE(inode(), first);
    QCOMPARE(vntest::readFile(path), written);

    // The value is unchanged but the mode is now wrong, so this write may not be skipped: it
    // restores 0600 and keeps the content.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));
    QVERIFY(profile.writeStringNow("File To Open", "File", ""));
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(vntest::readFile(path), written);

    // The counterpart to the skipped writes: a value that differs must reach the disk.
    QVERIFY(profile.writeStringNow("File To Open", "File", "/tmp/a.txt"));
    QVERIFY(vntest::readFile(path) != written);
    QCOMPARE(profile.readStringNow("File To Open", "File", Default), QString("/tmp/a.txt"));
}

void TestProfileFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("folder is a regular file") << u"folder is a file"_s;
    QTest::newRow("lock cannot be taken") << u"lock is a folder"_s;
    QTest::newRow("file size limit reached") << u"size limit"_s;
}

void TestProfileFile::failedWriteKeepsOldFile()
{
    QFETCH(QString, obstacle);

    const QString base = QFileInfo(freshPath()).absolutePath();
    const QByteArray before("[A]\nk=old\n");
    // In the plain case the file written to is also the one that must survive. With a regular file
    // in place of the folder they differ: the path then leads through that file, and it is the
    // file that must survive.
    QString path = base + "/Vellumnote.ini";
    QString kept = path; // the file that must stay as it was
    if (obstacle == "folder is a file") {
        kept = base + "/config";
        path = kept + "/Vellumnote.ini";
    } else if (obstacle == "lock is a folder") {
        // A folder stands where the lock file belongs, so it cannot be opened for writing and no
        // lock can be had.
        QVERIFY(QDir().mkpath(path + ".lock"));
    }
    vntest::writeFile(kept, before);
    QStringList entriesBefore =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The lock's name is taken out of both listings, because it may or may not be there after a
    // failed write; anything else that is new counts as a leftover.
    entriesBefore.removeAll("Vellumnote.ini.lock");

    ProfileFile profile(path);
    // Starts as true, so the check below can pass only if a write was made and reported failure.
    bool written = true;
    if (obstacle == "size limit") {
        // Room for the lock and the old file, not for a value of 1 MB.
        const FileSizeLimit limit(64 * 1024);
        // The limit covers the whole process, so its object lives just for this call; the reads
        // and listings further down run with the old limit again.
        written = profile.writeString("A", "k", QString(1 << 20, u'x'));
    } else {
        written = profile.writeString("A", "k", "new");
    }
    QVERIFY(!written);
    QCOMPARE(vntest::readFile(kept), before);
    // No temporary file is left behind.
    QStringList entriesAfter =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entriesAfter.removeAll("Vellumnote.ini.lock");
    QCOMPARE(entriesAfter, entriesBefore);
}

void TestProfileFile::writesThroughSymbolicLink()
{
    const QString base = QFileInfo(freshPath()).absolutePath();
    const QString target = base + "/dotfiles/Vellumnote.ini";
    const QString link = base + "/config/Vellumnote.ini";
    vntest::writeFile(target, "[A]\nk=old\n");
    // The user shares the linked file as they like: writes keep its mode.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
    QVERIFY(QDir().mkpath(base + "/config"));
    QVERIFY(QFile::link(target, link));

    ProfileFile profile(link);
    QVERIFY(profile.writeString("A", "k", "new"));
    // Replacing the file at the link's own path would turn the link into a regular file and leave
    // the target with the old value.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(vntest::readFile(target), QByteArray("[A]\nk=new\n"));
    QCOMPARE(profile.readString("A", "k", Default), "new");
    // A file reached through a link keeps its mode, unlike one at the path itself, which a write
    // sets back to 0600. The same has to hold for takeString() below, as it writes too.
    QCOMPARE(fileMode(target), 0644);
    QVERIFY(profile.writeString("Hand", "Off", "/a file"));
    QCOMPARE(profile.takeString("Hand", "Off"), "/a file");
    QCOMPARE(fileMode(target), 0644);

    // A link to a file not made yet: the program makes it, the user's alone.
    const QString missing = base + "/dotfiles/new/Vellumnote.ini";
    const QString newLink = base + "/config/new.ini";
    // The link points into a folder that does not exist either. The write has to make the folder
    // and the file at the far end and leave the link in place.
    QVERIFY(QFile::link(missing, newLink));
    ProfileFile fresh(newLink);
    QVERIFY(fresh.writeString("A", "k", "v"));
    QVERIFY(QFileInfo(newLink).isSymLink());
    QCOMPARE(fileMode(missing), 0600);
}

void TestProfileFile::concurrentWritersLoseNothing()
{
    const QString path = freshPath();
    const QString goFile = QFileInfo(path).absolutePath() + "/go";
    const int count = 200;
    ProfileFile profile(path);
    // The marker sits after the section the writers add to, so a writer that
    // rewrote the file in place would show a reader a file without it.
    QVERIFY(profile.writeString(RaceSection, "Seed", "0"));
    QVERIFY(profile.writeString("Marker", "Present", "yes"));

    QProcess writerA;
    QProcess writerB;
    const QString program = QCoreApplication::applicationFilePath();
    // The order of the arguments must match the argv positions that runWriter() reads.
    writerA.start(program, {WriterSwitch, path, goFile, "a", QString::number(count)});
    writerB.start(program, {WriterSwitch, path, goFile, "b", QString::number(count)});
    // Both writers must be running before the go file appears; otherwise the first could be far
    // ahead before the second starts, and they would hardly compete.
    QVERIFY(writerA.waitForStarted());
    QVERIFY(writerB.waitForStarted());
    vntest::writeFile(goFile, "go");

    int reads = 0;
    int markerMissing = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (writerA.state() != QProcess::NotRunning || writerB.state() != QProcess::NotRunning) {
        QVERIFY2(elapsed.elapsed() < 240000, "writers did not finish");
        // The reader races with both writers. A miss is counted here and judged after they have
        // ended, so the loop runs through their whole work.
        if (profile.readString("Marker", "Present", Default) != "yes")
            ++markerMissing;
        ++reads;
        // No event loop runs here, so it is these short waits that let QProcess notice an exit;
        // without them state() would not change and the loop would run into its time limit.
        writerA.waitForFinished(1);
        writerB.waitForFinished(1);
    }
    // The exit status comes first, since the exit code means something only after a normal exit. A
    // code other than 0 is one of those runWriter() returns.
    QCOMPARE(writerA.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writerA.exitCode(), 0);
    QCOMPARE(writerB.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writerB.exitCode(), 0);
    // Without a single read, the count of missing markers would be 0 and prove nothing.
    QVERIFY(reads > 0);
    QCOMPARE(markerMissing, 0);

    for (const QString prefix : {"a", "b"}) {
        for (int i = 0; i < count; ++i) {
            const QString key = prefix + QString::number(i);
            // All 400 keys must be there: a writer that saved from an outdated copy of the file
            // would have wiped out keys the other had added.
            QCOMPARE(profile.readString(RaceSection, key, Default), writerValue(key));
        }
    }
    const QString shared = profile.readString(RaceSection, "Shared", Default);
    // Each writer's last round stores its key 199 here, so the end value is one of the two,
    // depending on who wrote last. An earlier value would mean that an old state came back.
    QVERIFY2(shared == "a199" || shared == "b199", qPrintable(shared));
    QStringList lines;
    profile.readSectionValues(RaceSection, lines);
    // 200 keys from each writer, plus Seed and Shared, make 402. More would point to a key added
    // twice, fewer to a lost one.
    QCOMPARE(lines.size(), 2 * count + 2);
    QCOMPARE(profile.readString("Marker", "Present", Default), "yes");
}

// The writers of the cross-process test are this binary started with
// WriterSwitch; every other run is the ordinary test.
#define main profileFileTestMain
// The macro defines a function called main. With the #define in force it becomes
// profileFileTestMain, which leaves the real name free for the function below.
VN_TEST_MAIN(TestProfileFile)
#undef main

int main(int argc, char **argv)
{
    // argc is checked first because argv[1] is a null pointer when there are no arguments. A
    // writer returns from here without entering Qt Test, so it neither runs tests nor starts
    // writers of its own.
    if (argc > 1 && std::strcmp(argv[1], WriterSwitch) == 0)
        return runWriter(argc, argv);
    return profileFileTestMain(argc, argv);
}

#include "tst_profilefile.moc"

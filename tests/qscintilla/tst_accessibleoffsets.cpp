// The editor's accessibility interface, as a screen reader reads it: every
// character offset it hands out or takes must be the number of characters
// the document counts from the start of the text, at every place, over
// awkward texts and after edits anywhere, and the text at an offset must be
// exactly the document's text there (one character for each the document
// counts: a byte-order mark kept, each byte of an invalid sequence a
// replacement character, an astral character one character). The events
// that carry offsets are read through the desktop's accessibility bus, in
// tests/app/tst_screenreader_x11.cpp.

#include <QAccessible>
#include <QRandomGenerator>
#include <Qsci/qsciscintillabase.h>
#include <QtTest>

#include <vector>

namespace {

using Sci = QsciScintillaBase;

void setBytes(Sci &editor, const QByteArray &bytes)
{
    editor.SendScintilla(Sci::SCI_CLEARALL);
    editor.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                         bytes.constData());
}

QByteArray bytesOf(Sci &editor, long from, long to)
{
    QByteArray bytes(int(to - from) + 1, '\0');
    editor.SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.chop(1);
    return bytes;
}

// A plain count from the start of the text, by the document itself.
long countTo(Sci &editor, long position)
{
    return editor.SendScintilla(Sci::SCI_COUNTCHARACTERS, 0UL, position);
}

// The text a reader must get for one character of the document, decoded by
// hand: a lone byte that is not ASCII is a byte the editor shows on its own.
QString characterText(const QByteArray &bytes)
{
    const auto *us = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (bytes.size() == 1)
        return us[0] < 0x80 ? QString(QChar(us[0])) : QString(QChar(QChar::ReplacementCharacter));
    char32_t code = 0;
    if (bytes.size() == 2)
        code = ((us[0] & 0x1F) << 6) | (us[1] & 0x3F);
    else if (bytes.size() == 3)
        code = ((us[0] & 0x0F) << 12) | ((us[1] & 0x3F) << 6) | (us[2] & 0x3F);
    else
        code = ((us[0] & 0x07) << 18) | ((us[1] & 0x3F) << 12) | ((us[2] & 0x3F) << 6) |
               (us[3] & 0x3F);
    // Not QString::fromUcs4, which drops a U+FEFF.
    QString text;
    if (QChar::requiresSurrogates(code)) {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    } else {
        text += QChar(char16_t(code));
    }
    return text;
}

class Fixture
{
public:
    Fixture()
    {
        editor.resize(600, 300);
        editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
        editor.show();
        accessible = QAccessible::queryAccessibleInterface(&editor);
        text = accessible ? accessible->textInterface() : nullptr;
    }

    Sci editor;
    QAccessibleInterface *accessible = nullptr;
    QAccessibleTextInterface *text = nullptr;
};

// Every character of the text: where it starts, and what a reader gets.
struct Characters
{
    std::vector<long> starts; // one more than characters: the end of the text
    QString whole;
    QStringList each;
};

Characters charactersOf(Sci &editor)
{
    Characters result;
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    long position = 0;
    result.starts.push_back(0);
    while (position < length) {
        const long next = editor.SendScintilla(Sci::SCI_POSITIONRELATIVE, position, 1);
        const QString character = characterText(bytesOf(editor, position, next));
        result.each << character;
        result.whole += character;
        result.starts.push_back(next);
        position = next;
    }
    return result;
}

// Every offset of a short text, both ways, and the text at and between them.
void checkEveryOffset(Fixture &f, const char *where)
{
    const Characters characters = charactersOf(f.editor);
    const int count = int(characters.each.size());
    QVERIFY2(count == countTo(f.editor, f.editor.SendScintilla(Sci::SCI_GETLENGTH)), where);
    QVERIFY2(f.text->characterCount() == count,
             qPrintable(QStringLiteral("%1: %2 characters, not %3 in \"%4\"")
                            .arg(where)
                            .arg(f.text->characterCount())
                            .arg(count)
                            .arg(QString::fromLatin1(
                                bytesOf(f.editor, 0, f.editor.SendScintilla(Sci::SCI_GETLENGTH))
                                    .toPercentEncoding()))));
    QCOMPARE(f.text->text(0, count), characters.whole);
    for (int k = 0; k < count; ++k) {
        const long position = characters.starts[size_t(k)];
        int start = -1;
        int end = -1;
        const QString character = f.text->textAtOffset(k, QAccessible::CharBoundary, &start, &end);
        if (character != characters.each[k] || start != k || end != k + 1)
            QFAIL(qPrintable(QStringLiteral("%1: character %2 (byte %3) read as \"%4\" at %5-%6, "
                                            "not \"%7\"")
                                 .arg(where)
                                 .arg(k)
                                 .arg(position)
                                 .arg(character)
                                 .arg(start)
                                 .arg(end)
                                 .arg(characters.each[k])));
        QCOMPARE(f.text->text(k, count), characters.each.mid(k).join(QString()));
        f.text->setCursorPosition(k);
        QCOMPARE(f.editor.SendScintilla(Sci::SCI_GETCURRENTPOS), position);
        f.text->setSelection(0, k, count);
        QCOMPARE(f.editor.SendScintilla(Sci::SCI_GETSELECTIONSTART), position);
        QCOMPARE(f.editor.SendScintilla(Sci::SCI_GETSELECTIONEND),
                 f.editor.SendScintilla(Sci::SCI_GETLENGTH));

        // A line, as the document's lines lie, CR LF included.
        const long line = f.editor.SendScintilla(Sci::SCI_LINEFROMPOSITION, position);
        const long lineStart = f.editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
        const long lineEnd = f.editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, line + 1);
        const QString lineText = f.text->textAtOffset(k, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, int(countTo(f.editor, lineStart)));
        QCOMPARE(end, int(countTo(f.editor, lineEnd)));
        QCOMPARE(lineText, characters.each.mid(start, end - start).join(QString()));
        // All the text has one style: its run, as far as the line goes.
        int runStart = -1;
        int runEnd = -1;
        f.text->attributes(k, &runStart, &runEnd);
        QCOMPARE(runStart, start);
        QCOMPARE(runEnd, end);
    }
    // Past the end a reader gets the end.
    f.text->setCursorPosition(count + 10);
    QCOMPARE(f.editor.SendScintilla(Sci::SCI_GETCURRENTPOS),
             f.editor.SendScintilla(Sci::SCI_GETLENGTH));
}

// Sampled offsets of a long text, counted between the samples.
void checkSamples(Fixture &f, std::vector<long> positions)
{
    const long length = f.editor.SendScintilla(Sci::SCI_GETLENGTH);
    positions.push_back(0);
    positions.push_back(length);
    // Samples move on to an ASCII byte, which always starts a character.
    for (long &position : positions) {
        position = std::clamp(position, 0L, length);
        while (position < length &&
               f.editor.SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(position)) < 0)
            ++position;
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    long before = 0;
    long counted = 0;
    for (const long position : positions) {
        counted += f.editor.SendScintilla(Sci::SCI_COUNTCHARACTERS,
                                          static_cast<unsigned long>(before), position);
        before = position;
        const int offset = int(counted);
        if (position < length) {
            const long next = f.editor.SendScintilla(Sci::SCI_POSITIONRELATIVE,
                                                     static_cast<unsigned long>(position), 1L);
            int start = -1;
            int end = -1;
            const QString character =
                f.text->textAtOffset(offset, QAccessible::CharBoundary, &start, &end);
            if (start != offset || end != offset + 1 ||
                character != characterText(bytesOf(f.editor, position, next)))
                QFAIL(qPrintable(QStringLiteral("byte %1: character %2 read at %3-%4 as \"%5\"")
                                     .arg(position)
                                     .arg(offset)
                                     .arg(start)
                                     .arg(end)
                                     .arg(character)));
        } else {
            QCOMPARE(f.text->characterCount(), offset);
        }
    }
}

// Awkward pieces that texts and edits are made of.
const QList<QByteArray> pieces{
    "plain words ",
    "\r\n",
    "\r",
    "\n",
    "\xEF\xBB\xBF",                     // U+FEFF
    "e\xCC\x81\xCC\xA7",                // e with two combining marks
    "\xF0\x9F\x98\x80",                 // an emoji
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", // an emoji with a skin tone
    "\xC3\xA9t\xC3\xA9",                // two-byte characters
    "\xE2\x82\xAC",                     // three bytes
    "\xFF",                             // never valid
    "\xE2\x82",                         // a sequence cut short
    "\x80\x80",                         // stray continuation bytes
    "\xED\xA0\x80",                     // a surrogate
    "\xC0\xAF",                         // overlong
    "\xEF\xBF\xBE",                     // U+FFFE, a non-character
    QByteArray("\0", 1),                // a NUL
    "\t",
};

} // namespace

class TestAccessibleOffsets : public QObject
{
    Q_OBJECT

private slots:
    void everyOffset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("CR LF lines") << QByteArray("one\r\ntwo\r\n\r\nthree");
        QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc\r\rd\n\r\ne\r");
        QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBFstart\r\nnext");
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("byte-order mark inside") << QByteArray("a\xEF\xBB\xBF b");
        QTest::newRow("combining marks")
            << QByteArray("e\xCC\x81 a\xCC\x8A\xCC\xA3 \xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7");
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80 x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
                                             "\r\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA end");
        QTest::newRow("invalid UTF-8")
            << QByteArray("a\xFF b\xE2\x82 c\x80\x80 d\xED\xA0\x80 e\xC0\xAF f\xF4\x90\x80\x80 g"
                          "\xE2\x82\r\n\xF0\x9F\x98");
        QTest::newRow("non-characters") << QByteArray("a\xEF\xBF\xBE b\xEF\xBF\xBF c");
        QTest::newRow("NUL bytes") << QByteArray("a\0b\0\r\n\0", 7);
        QByteArray mixed;
        for (const QByteArray &piece : pieces)
            mixed += piece;
        QTest::newRow("every piece") << mixed;
    }

    void everyOffset()
    {
        QFETCH(QByteArray, bytes);
        Fixture f;
        QVERIFY(f.text);
        setBytes(f.editor, bytes);
        checkEveryOffset(f, "as set");
    }

    // Random inserts of the awkward pieces (also inside characters and
    // between a CR and its LF) and deletions anywhere, checked after each.
    void afterEdits()
    {
        Fixture f;
        QVERIFY(f.text);
        QRandomGenerator random(2027);
        QByteArray start;
        for (int i = 0; i < 6; ++i)
            start += pieces[i % pieces.size()] + pieces[(i * 7) % pieces.size()];
        setBytes(f.editor, start);
        for (int step = 0; step < 300; ++step) {
            const long length = f.editor.SendScintilla(Sci::SCI_GETLENGTH);
            const long at = long(random.bounded(int(length) + 1));
            QString edit;
            if (length > 0 && random.bounded(3) == 0) {
                const long count = std::min<long>(1 + random.bounded(6), length - at);
                const QByteArray before = bytesOf(f.editor, 0, length);
                f.editor.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), count);
                edit = QStringLiteral("deleting %1 bytes at %2 of %3")
                           .arg(count)
                           .arg(at)
                           .arg(QString::fromLatin1(before.toPercentEncoding()));
            } else {
                const QByteArray &piece = pieces[random.bounded(int(pieces.size()))];
                f.editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                       piece.constData());
                edit = QStringLiteral("inserting %1 at %2")
                           .arg(QString::fromLatin1(piece.toPercentEncoding()))
                           .arg(at);
            }
            checkEveryOffset(f, qPrintable(QStringLiteral("after %1").arg(edit)));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A line of 20 MB: its offsets are counted from marks kept along it,
    // which edits inside it must leave right.
    void longLine()
    {
        Fixture f;
        QVERIFY(f.text);
        QByteArray line;
        line.reserve(21 << 20);
        int i = 0;
        while (line.size() < (20 << 20)) {
            line += "some text of a minified file, ";
            if (++i % 997 == 0)
                line += pieces[(i / 997) % 11 + 4]; // never a line break
        }
        setBytes(f.editor, "first line\r\n" + line + "\r\nlast line\r\n");
        QRandomGenerator random(20);
        auto samples = [&](std::vector<long> extra) {
            const long length = f.editor.SendScintilla(Sci::SCI_GETLENGTH);
            for (int k = 0; k < 60; ++k)
                extra.push_back(long(random.bounded(quint64(length))));
            for (long block = 65536; block < length; block += 65536 * 37)
                for (long near = -5; near <= 5; ++near)
                    extra.push_back(block + near);
            return extra;
        };
        checkSamples(f, samples({}));
        for (int edit = 0; edit < 12; ++edit) {
            const long at = 12 + long(random.bounded(quint64(line.size())));
            if (edit % 3 == 2)
                f.editor.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), 5L);
            else
                f.editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                       pieces[4 + edit % 11].constData());
            checkSamples(f, samples({at - 70000, at - 8, at - 1, at, at + 1, at + 8, at + 70000}));
            if (QTest::currentTestFailed())
                return;
        }
        // A line break splits it: the marks of the line are left behind.
        f.editor.SendScintilla(Sci::SCI_INSERTTEXT, 5000000UL, "\r\n");
        checkSamples(f, samples({4999990, 5000001, 5000002, 5000003}));
    }
};

QTEST_MAIN(TestAccessibleOffsets)
#include "tst_accessibleoffsets.moc"

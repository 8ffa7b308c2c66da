// The text measurement of the patched QScintilla (its Qt platform layer) must
// place every character exactly where laying the run out with QTextLayout
// places it: the display may not move by a fraction of a pixel, whatever the
// font and whatever the text. The reference below is that general path: one
// QTextLayout line and the cursor position after each character, every byte
// of a character taking its end position.

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QScopeGuard>
#include <QTextLayout>
#include <QWidget>
#include <QtTest>

#include <Platform.h>
#include <Scintilla.h>

#include <memory>
#include <vector>

using Scintilla::Font;
using Scintilla::FontParameters;
using Scintilla::Surface;
using Scintilla::XYPOSITION;

namespace {

std::vector<XYPOSITION> layoutPositions(const QByteArray &utf8, const QFont &font,
                                        QPaintDevice *device)
{
    const QString text = QString::fromUtf8(utf8);
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();

    std::vector<XYPOSITION> positions(static_cast<std::size_t>(utf8.size()), 0);
    int character = 0;
    int byte = 0;
    while (character < text.size() && byte < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[byte]);
        const int bytes = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0x80 ? 2 : 1;
        const int units = lead >= 0xf0 ? 2 : 1;
        const XYPOSITION x = XYPOSITION(line.cursorToX(character + units));
        for (int i = 0; i < bytes && byte < utf8.size(); ++i)
            positions[std::size_t(byte++)] = x;
        character += units;
    }
    return positions;
}

QByteArray allPrintableAscii()
{
    QByteArray text;
    for (char c = 0x20; c < 0x7f; ++c)
        text.append(c);
    return text;
}

} // namespace

class MeasureWidthsTest : public QObject
{
    Q_OBJECT

    QWidget m_window;

private slots:
    void initTestCase()
    {
        m_window.resize(400, 200);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void positionsMatchTextLayout_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("italic");

        // The editor's own font (a fixed-pitch face), zoomed sizes, and
        // proportional faces that kern and have ligatures.
        const struct
        {
            const char *name;
            const char *family;
            double points;
            bool italic;
        } fonts[] = {
            {"editor font", "Courier New", 10, false},
            {"fixed pitch", "DejaVu Sans Mono", 10, false},
            {"fixed pitch, zoomed", "DejaVu Sans Mono", 17.5, false},
            {"fixed pitch, italic", "DejaVu Sans Mono", 9, true},
            {"proportional", "DejaVu Sans", 10, false},
            {"proportional, large", "DejaVu Sans", 31, false},
            {"proportional serif, italic", "DejaVu Serif", 12, true},
        };
        for (const auto &font : fonts)
            QTest::newRow(font.name)
                << QString::fromLatin1(font.family) << font.points << font.italic;
    }

    void positionsMatchTextLayout()
    {
        QFETCH(QString, family);
        QFETCH(double, points);
        QFETCH(bool, italic);

        const QByteArray face = family.toUtf8();
        Font font;
        font.Create(FontParameters(face.constData(), float(points), SC_WEIGHT_NORMAL, italic));
        // Scintilla's Font leaves its QFont to Release(), not to its destructor.
        const auto release = qScopeGuard([&font] { font.Release(); });
        const QFont *qfont = static_cast<const QFont *>(font.GetID());
        QVERIFY(qfont);

        const std::unique_ptr<Surface> surface(Surface::Allocate(SC_TECHNOLOGY_DEFAULT));
        surface->Init(&m_window);
        surface->SetUnicodeMode(true);

        const struct
        {
            const char *name;
            QByteArray text;
        } texts[] = {
            {"one character", "W"},
            {"words", "The quick brown fox jumps over the lazy dog."},
            {"every printable ASCII character", allPrintableAscii()},
            {"kerning pairs", "AVAWAY To Te Yo LT P. V, \"A\" 'A'"},
            {"ligature candidates", "fi fl ff ffi ffl ft -> => != <= ==="},
            {"spaces around", "   leading and trailing   "},
            {"digits and signs", "2026-12-14 17:40:00,123 [INFO] x=+1.5e-3 %d {}"},
            {"a tab inside", "key\tvalue"},
            {"control characters", "a\x01"
                                   "b\x1f"
                                   "c\x7f"
                                   "d"},
            {"accents", "caf\xc3\xa9 na\xc3\xafve \xc3\x85ngstr\xc3\xb6m"},
            {"ASCII then one accent", "plain text then \xc3\xa9"},
            {"combining marks", "e\xcc\x81 a\xcc\x88 n\xcc\x83n"},
            {"CJK", "\xe6\xbc\xa2\xe5\xad\x97\xe3\x81\x8b\xe3\x81\xaa mixed ASCII"},
            {"emoji", "ok \xf0\x9f\x98\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd done"},
            {"right to left", "abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d def"},
            {"long ASCII run", QByteArray("log line 12345 with some words; ").repeated(200)},
            {"accented words among ASCII", "the caf\xc3\xa9 is na\xc3\xafve; Stra\xc3\x9f"
                                           "e, \xc3\x84rger and fa\xc3\xa7"
                                           "ade"},
            {"Greek, Cyrillic, Polish", "\xce\xa9mega \xc5\x82\xc3\xb3"
                                        "d\xc5\xba "
                                        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                                        "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1 AV"},
            {"punctuation and digits after other scripts",
             "\xd0\xbf\xd1\x80\xd0\xb8 (note) 42 \xe6\x97\xa5\xe6\x9c\xac 123, "
             "(\xd0\xbf\xd1\x80\xd0\xb8) \xe2\x82\xac"
             "100 \xe2\x80\x93 end"},
            {"common characters before any script", "42 \xe2\x80\x9c"
                                                    "A\xe2\x80\x9d (\xce\xa9) x"},
            // The opening quote takes the script of the word before it, so
            // it cannot kern with the Latin letter after it.
            {"quote after another script", "\xd0\xb6 \xe2\x80\x9c"
                                           "AV\xe2\x80\x9d \xe2\x80\x9c"
                                           "AT"},
            {"quotes and dashes",
             "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x80\x93 d\xc3\xa9j\xc3\xa0 vu"},
            {"emoji sequences",
             "ok \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 "
             "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa x"},
            {"combining mark after a space", "a \xcc\x81"
                                             "b c"},
            {"combining marks inside words", "cafe\xcc\x81 and n\xcc\x83o"},
            {"no-break and wide spaces", "a\xc2\xa0"
                                         "b \xe2\x80\x83"
                                         "c\xe2\x80\x89"
                                         "d"},
            {"joiners and soft hyphen", "a\xe2\x80\x8d"
                                        "b soft\xc2\xad"
                                        "hyphen z\xe2\x80\x8b"
                                        "w"},
            {"spaces only, then accents", "    \xc3\xa9  \xc3\xa9"},
            {"line separator", "one\xe2\x80\xa8two \xc3\xa9"},
            {"right to left digits", "caf\xc3\xa9 \xd9\xa1\xd9\xa2\xd9\xa3 x"},
            {"many words, repeated",
             QByteArray("caf\xc3\xa9 na\xc3\xafve \xd0\xbf\xd1\x80\xd0\xb8 to AV. ").repeated(30)},
        };
        for (const auto &row : texts) {
            const QByteArray &text = row.text;
            const std::vector<XYPOSITION> expected = layoutPositions(text, *qfont, &m_window);
            // Several times: words not measured before are learnt a few at a
            // time, and later passes place the text from what earlier ones
            // kept.
            for (int pass = 1; pass <= 8; ++pass) {
                std::vector<XYPOSITION> measured(static_cast<std::size_t>(text.size()), -1);
                surface->MeasureWidths(font, text.constData(), int(text.size()), measured.data());
                for (std::size_t i = 0; i < measured.size(); ++i) {
                    if (measured[i] != expected[i])
                        QFAIL(qPrintable(
                            QStringLiteral("%1 (pass %2): byte %3 at %4, QTextLayout puts it at %5")
                                .arg(QString::fromLatin1(row.name))
                                .arg(pass)
                                .arg(i)
                                .arg(double(measured[i]), 0, 'g', 10)
                                .arg(double(expected[i]), 0, 'g', 10)));
                }
            }
        }
    }

    // Measuring the same text again (from the widths kept for the font) and
    // measuring it in pieces gives the same positions as the first time.
    void repeatedAndSplitMeasurementsAgree()
    {
        Font font;
        font.Create(FontParameters("DejaVu Sans Mono", 10));
        const auto release = qScopeGuard([&font] { font.Release(); });
        const std::unique_ptr<Surface> surface(Surface::Allocate(SC_TECHNOLOGY_DEFAULT));
        surface->Init(&m_window);
        surface->SetUnicodeMode(true);

        const QByteArray text = allPrintableAscii();
        const int n = int(text.size());
        const auto count = static_cast<std::size_t>(n);
        std::vector<XYPOSITION> first(count), second(count), tail(count - 10);
        surface->MeasureWidths(font, text.constData(), n, first.data());
        surface->MeasureWidths(font, text.constData(), n, second.data());
        QVERIFY(first == second);
        // A fixed-pitch face: the run starting ten characters in is the
        // same run shifted by the first ten advances.
        surface->MeasureWidths(font, text.constData() + 10, n - 10, tail.data());
        for (int i = 0; i < n - 10; ++i)
            QCOMPARE(tail[std::size_t(i)] + first[9], first[std::size_t(i + 10)]);
    }
};

QTEST_MAIN(MeasureWidthsTest)
#include "tst_measurewidths.moc"

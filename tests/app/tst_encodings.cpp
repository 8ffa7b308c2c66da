/*
 * Opens files of many encodings and line break styles in a real main window and compares three
 * things after each command: the text in the editor, panel 3 of the status bar and the exact bytes
 * on disk. A test writes its file, opens it through the fileOpen action and then triggers menu
 * actions on it. Dialogs and questions are answered from queues in the shared FakeUiServices, so
 * an answer has to be queued before the action that asks for it. init() gives each test and each
 * data row an empty folder and a new window; cleanup() takes the window down again.
 */
#include "app/EncodingMenu.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <iconv.h>
#include <memory>

using vntest::FakeUiServices;

namespace {

// The text in `encoding` as glibc's iconv writes it: made apart from the
// converters the program uses, so a wrong table in either shows.
QByteArray inEncoding(const QString &text, const char *encoding)
{
    // iconv_open takes the target first and the source second, so this converts from UTF-8 to
    // `encoding`.
    const iconv_t converter = iconv_open(encoding, "UTF-8");
    // Failure is the value -1 cast to iconv_t, not a null pointer. The empty result is what
    // filesOpenAsTheirText checks for before it writes its file.
    if (converter == iconv_t(-1))
        return QByteArray();
    QByteArray utf8 = text.toUtf8();
    // Four bytes for each UTF-8 byte cover the widest growth the tests ask for: an ASCII letter is
    // one byte in UTF-8 and four in UTF-32. The 16 more leave some room even for an empty text.
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char *in = utf8.data();
    size_t inLeft = size_t(utf8.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    // iconv moves `in` and `to` forward and counts both sizes down as it works. A character the
    // target encoding lacks ends in -1, and the caller then gets nothing rather than a part of the
    // text.
    const size_t done = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (done == size_t(-1))
        return QByteArray();
    // What is left of the buffer is cut off. For "Да!\n" the UTF-8 is 6 bytes, the buffer 40;
    // CP1251 needs 4, so outLeft is 36 and the size becomes 4.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

// About a kilobyte of the text: sentences repeated, one to a line.
QString kilobyteOf(const QString &sentence, const QString &lineBreak = QStringLiteral("\n"))
{
    QString text;
    // The size is counted in UTF-8 bytes, so Russian text comes out near half as long in a
    // one-byte encoding. The English sentence with its line break is 60 bytes: 18 rounds, 1080
    // bytes. The result ends with a line break.
    while (text.toUtf8().size() < 1024)
        text += sentence + lineBreak;
    return text;
}

// Takes the names the status bar shows, such as "Windows-1251". The name has to be one that
// fromName knows, as value() is taken without asking first.
TextEncoding encodingNamed(const QString &name)
{
    return TextEncoding::fromName(name.toStdString()).value();
}

} // namespace

// Files in the encodings of the world: each opens as its text and says what
// it is in the status bar, keeps its bytes when saved, and can be read again
// or saved in another encoding; a character the encoding cannot hold is
// never lost or re-encoded without the user's say.
class EncodingsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    // Declared after ui, so it would also be destroyed before it.
    std::unique_ptr<TfrmMain> window;
    QString folder;

    // Puts the file in the folder that init() empties, so no test meets the files of another. The
    // path returned serves open() and, after a save, readFile().
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        return path;
    }

    // Queues the path as the answer of the Open dialog and triggers the command, the way a user's
    // choice would arrive. It returns whichever editor is active afterwards; that the file really
    // opened shows in the caller's first comparison.
    Editor *open(const QString &path)
    {
        ui->openAnswers << path;
        vntest::actionNamed(*window, "fileOpen")->trigger();
        return window->documentSet().activeEditor();
    }

    static void typeAtEnd(Editor *editor, const QString &text)
    {
        // As typed: QTest can only type Latin letters.
        editor->setSelection(editor->length(), 0);
        // The selection is empty and stands at the end, so replacing it inserts the text and
        // removes nothing.
        editor->replaceSelection(text);
    }

private slots:
    // The settings file and the folder go before the window starts, because the window reads its
    // settings while it comes up.
    void init()
    {
        QFile::remove(AppInfo::settingsFilePath());
        folder = vntest::environment().root() + "/encodings";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        vntest::startMainWindow(ui, window);
    }

    // Several tests end with a modified document, for instance the No rows of
    // characterTheEncodingCannotHold. Clearing the flags leaves nothing to ask about when the
    // window is finished; a window that is exiting already has been through its questions.
    void cleanup()
    {
        if (window && !window->isExiting()) {
            for (Editor *editor : window->Editors())
                editor->setModified(false);
        }
        vntest::finishMainWindow(ui, window);
    }

    // The texts are long so that detection has enough to go by; reopenInAChosenEncoding shows what
    // becomes of a short note. Each typed character is one the row's encoding holds, so the save
    // in the test must go through without a question.
    void filesOpenAsTheirText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("iconvName"); // how the test makes the bytes
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QString>("shown"); // the encoding the status bar names
        QTest::addColumn<QString>("typed"); // a character the encoding holds

        const QString japanese = kilobyteOf(QString::fromUtf8(
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"));
        const QString simplified = kilobyteOf(
            QString::fromUtf8("我们正在测试这个编辑器，看它能否正确地显示简体中文的文本。"));
        const QString traditional = kilobyteOf(
            QString::fromUtf8("我們正在測試這個編輯器，看它能否正確地顯示繁體中文的文本。"));
        const QString russian = kilobyteOf(
            QString::fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю."));
        const QString polish = kilobyteOf(
            QString::fromUtf8("Pchnąć w tę łódź jeża lub ośm skrzyń fig; zażółć gęślą jaźń."));
        const QString greek = kilobyteOf(
            QString::fromUtf8("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, ταχίστη αλώπηξ βαφής."));
        const QString korean = kilobyteOf(QString::fromUtf8(
            "다람쥐 헌 쳇바퀴에 타고파. 키스의 고유조건은 입술끼리 만나야 하고."));
        const QString english = kilobyteOf(
            QStringLiteral("A short English note, with nothing but plain letters in it."));
        const QByteArray none;

        QTest::newRow("Japanese, Shift_JIS") << japanese << QByteArray("SHIFT_JIS") << none
                                             << "Shift_JIS" << QString::fromUtf8("あ");
        QTest::newRow("Japanese, EUC-JP")
            << japanese << QByteArray("EUC-JP") << none << "EUC-JP" << QString::fromUtf8("あ");
        QTest::newRow("simplified Chinese, GB18030")
            << simplified << QByteArray("GB18030") << none << "GB18030" << QString::fromUtf8("中");
        QTest::newRow("traditional Chinese, Big5")
            << traditional << QByteArray("BIG5") << none << "Big5" << QString::fromUtf8("中");
        QTest::newRow("Korean, EUC-KR")
            << korean << QByteArray("EUC-KR") << none << "EUC-KR" << QString::fromUtf8("한");
        QTest::newRow("Russian, Windows-1251")
            << russian << QByteArray("CP1251") << none << "Windows-1251" << QString::fromUtf8("Ж");
        // The same text as in the row before, in another one-byte layout: Ж is C6 in Windows-1251
        // and F6 in KOI8-R, so a mix-up gives wrong letters, not an error.
        QTest::newRow("Russian, KOI8-R")
            << russian << QByteArray("KOI8-R") << none << "KOI8-R" << QString::fromUtf8("Ж");
        QTest::newRow("Polish, ISO-8859-2")
            << polish << QByteArray("ISO-8859-2") << none << "ISO-8859-2" << QString::fromUtf8("ż");
        // Close to ISO-8859-2 but not equal: ż is BF in both, while ą is B1 there and B9 here. The
        // text has to hold letters of the second sort for the two to be told apart.
        QTest::newRow("Polish, Windows-1250")
            << polish << QByteArray("CP1250") << none << "Windows-1250" << QString::fromUtf8("ż");
        QTest::newRow("Greek, ISO-8859-7")
            << greek << QByteArray("ISO-8859-7") << none << "ISO-8859-7" << QString::fromUtf8("λ");
        QTest::newRow("English, UTF-8")
            << english << QByteArray("UTF-8") << none << "UTF-8" << QString::fromUtf8("€");
        QTest::newRow("English, UTF-8 BOM")
            << english << QByteArray("UTF-8") << QByteArray("\xEF\xBB\xBF") << "UTF-8 BOM"
            << QString::fromUtf8("€");
        // The typed character lies beyond U+FFFF, so UTF-16 needs a surrogate pair for it: D83D
        // DE00, written in this byte order as 3D D8 00 DE.
        QTest::newRow("English, UTF-16 LE")
            << english << QByteArray("UTF-16LE") << QByteArray("\xFF\xFE") << "UTF-16 LE"
            << QString::fromUtf8("😀");
        QTest::newRow("English, UTF-16 BE")
            << english << QByteArray("UTF-16BE") << QByteArray("\xFE\xFF") << "UTF-16 BE"
            << QString::fromUtf8("😀");
        // Nothing at the start names the encoding here, and the saved file must not gain a mark
        // either, since the test expects the old bytes plus the typed character.
        QTest::newRow("English, UTF-16 LE without a mark")
            << english << QByteArray("UTF-16LE") << none << "UTF-16 LE no BOM"
            << QString::fromUtf8("€");
        // The length is given because the mark holds NULs. Without it the array would end after FF
        // FE, which is the UTF-16 LE mark.
        QTest::newRow("English, UTF-32 LE")
            << english << QByteArray("UTF-32LE") << QByteArray("\xFF\xFE\0\0", 4) << "UTF-32 LE"
            << QString::fromUtf8("😀");
        QTest::newRow("English, UTF-32 BE")
            << english << QByteArray("UTF-32BE") << QByteArray("\0\0\xFE\xFF", 4) << "UTF-32 BE"
            << QString::fromUtf8("😀");
    }
    void filesOpenAsTheirText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, iconvName);
        QFETCH(QByteArray, mark);
        QFETCH(QString, shown);
        QFETCH(QString, typed);

        // iconv writes no mark of its own for the names ending in LE or BE, so the row's mark is
        // put in front here.
        const QByteArray bytes = mark + inEncoding(text, iconvName.constData());
        // A failed conversion is empty and would leave the mark alone; the test would then go on
        // with a file without text.
        QVERIFY(bytes.size() > mark.size());
        const QString path = file("text.txt", bytes);
        Editor *editor = open(path);
        QCOMPARE(editor->text(), text);
        QCOMPARE(vntest::statusPanelText(*window, 3), shown + QStringLiteral(", LF"));
        // The name in the status bar must also be one the save menu offers.
        QVERIFY(window->encodingMenu()->saveAction(encodingNamed(shown)) != nullptr);

        typeAtEnd(editor, typed);
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(ui->messages.size(), 0);
        // The file must be the old bytes with the typed character after them: the mark is there
        // once, and nothing before the end was rewritten.
        QCOMPARE(vntest::readFile(path), bytes + inEncoding(typed, iconvName.constData()));
        QVERIFY(!editor->isModified());
        QCOMPARE(vntest::statusPanelText(*window, 3), shown + QStringLiteral(", LF"));
    }

    void lineBreaksAreShownAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");

        QTest::newRow("LF") << QByteArray("one\ntwo\n") << "UTF-8, LF";
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << "UTF-8, CR LF";
        QTest::newRow("CR") << QByteArray("one\rtwo\r") << "UTF-8, CR";
        QTest::newRow("mixed") << QByteArray("one\r\ntwo\nthree\r") << "UTF-8, Mixed";
        // E9 and EF are é and ï in Windows-1252. In UTF-8 each would have to be followed by
        // continuation bytes, and a line break or a "v" is none, so the file cannot pass as UTF-8.
        QTest::newRow("mixed, Windows-1252")
            << QByteArray("caf\xE9\nna\xEFve\r\n") << "Windows-1252, Mixed";
        // Without a single break there is nothing to detect, and the kind of a new document is
        // shown.
        QTest::newRow("none") << QByteArray("one line") << "UTF-8, CR LF";
    }
    void lineBreaksAreShownAndKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);

        const QString path = file("breaks.txt", bytes);
        Editor *editor = open(path);
        QCOMPARE(vntest::statusPanelText(*window, 3), shown);
        typeAtEnd(editor, "x");
        vntest::actionNamed(*window, "fileSave")->trigger();
        // Only the x is added. The mixed row keeps its three kinds and ends in "three\rx", so
        // saving does not bring the breaks into line.
        QCOMPARE(vntest::readFile(path), bytes + 'x');
        // A new document has the program's own: UTF-8 and CR LF.
        vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("UTF-8, CR LF"));
        // The new document is the last tab, so count - 2 is the file's: index 1 of three. The
        // panel has to follow the tab that is active.
        window->documentSet().PageControl()->setCurrentIndex(
            window->documentSet().PageControl()->count() - 2);
        QCOMPARE(vntest::statusPanelText(*window, 3), shown);
    }

    void reopenInAChosenEncoding()
    {
        // Too short for detection to be sure: it opens as Windows-1252.
        const QByteArray note = inEncoding(QString::fromUtf8("Да!\n"), "CP1251");
        const QString path = file("note.txt", note);
        Editor *editor = open(path);
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("Windows-1252, LF"));

        const TextEncoding cp1251 = encodingNamed("Windows-1251");
        // Reads the file's bytes anew: C4 E0 21 0A is "Äà!" in Windows-1252 and "Да!" in
        // Windows-1251. The document is unmodified, so no question comes.
        window->encodingMenu()->reopenAction(cp1251)->trigger();
        QCOMPARE(editor->text(), QString::fromUtf8("Да!\n"));
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("Windows-1251, LF"));
        QVERIFY(!editor->isModified());
        QCOMPARE(ui->messages.size(), 0);

        // Modified: it asks first, and No keeps the text.
        typeAtEnd(editor, QString::fromUtf8("Ж"));
        ui->answers << UiServices::AnswerNo;
        window->encodingMenu()->reopenAction(TextEncoding::Windows1252)->trigger();
        QCOMPARE(ui->lastMessage(), "File " + path +
                                        " has been modified.  Reopen it as Windows-1252 and lose "
                                        "the changes?");
        QCOMPARE(ui->messages.last().buttons, UiServices::YesNo);
        QCOMPARE(editor->text(), QString::fromUtf8("Да!\nЖ"));
        QVERIFY(editor->isModified());

        // Bytes that are not text in the chosen encoding: said, and kept.
        ui->answers << UiServices::AnswerYes << UiServices::AnswerOk;
        // Yes answers the question about losing the changes, Ok the message after it. C4 opens a
        // two-byte sequence in UTF-8 and E0 cannot continue one, so the reading fails.
        window->encodingMenu()->reopenAction(TextEncoding::Utf8)->trigger();
        QCOMPARE(ui->lastMessage(), "File " + path + " is not text in UTF-8; it stays as it is.");
        // Although the user agreed to lose the changes, the typed Ж is still there: the old text
        // may be replaced only once the new reading has succeeded.
        QCOMPARE(editor->text(), QString::fromUtf8("Да!\nЖ"));
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("Windows-1251, LF"));
        QCOMPARE(vntest::readFile(path), note);
    }

    void saveInAChosenEncoding()
    {
        const QString text = QString::fromUtf8("Привет, мир.\r\n");
        const QString path = file("hello.txt", text.toUtf8());
        open(path);
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("UTF-8, CR LF"));

        const TextEncoding cp1251 = encodingNamed("Windows-1251");
        // Writes at once to the document's own path, with no Save As dialog and no edit needed
        // before it.
        window->encodingMenu()->saveAction(cp1251)->trigger();
        QCOMPARE(vntest::readFile(path), inEncoding(text, "CP1251"));
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("Windows-1251, CR LF"));
        // A menu sends aboutToShow before it opens. The test opens none, so it sends the signal
        // itself before it reads the check marks.
        window->encodingMenu()->fileSaveInEncoding()->aboutToShow();
        QVERIFY(window->encodingMenu()->saveAction(cp1251)->isChecked());
        QVERIFY(!window->encodingMenu()->saveAction(TextEncoding::Utf8)->isChecked());

        // Greek has no Cyrillic letters: the question, answered No.
        ui->answers << UiServices::AnswerNo;
        window->encodingMenu()->saveAction(encodingNamed("ISO-8859-7"))->trigger();
        QCOMPARE(ui->lastMessage(), path + " contains characters that cannot be saved in "
                                           "ISO-8859-7.  Save it as UTF-8 instead?");
        QCOMPARE(vntest::readFile(path), inEncoding(text, "CP1251"));
        // After a No the document keeps its encoding as well as its file, so a later plain save
        // still writes Windows-1251.
        QCOMPARE(window->documentSet().activeDocument()->encoding(), cp1251);

        // UTF-16 with its mark holds everything.
        window->encodingMenu()->saveAction(TextEncoding::Utf16Le)->trigger();
        // The file begins FF FE 1F 04: the mark, then П, which is U+041F with its low byte first.
        QCOMPARE(vntest::readFile(path), QByteArray("\xFF\xFE") + inEncoding(text, "UTF-16LE"));
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("UTF-16 LE, CR LF"));
    }

    void lineBreaksConvertAsOneUndoStep_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("shown");

        QTest::newRow("CR LF") << int(LineBreakStyle::CrLf) << QByteArray("a\r\nb\r\nc\r\nd\r\n")
                               << "UTF-8, CR LF";
        QTest::newRow("LF") << int(LineBreakStyle::Lf) << QByteArray("a\nb\nc\nd\n") << "UTF-8, LF";
        QTest::newRow("CR") << int(LineBreakStyle::Cr) << QByteArray("a\rb\rc\rd\r") << "UTF-8, CR";
    }
    void lineBreaksConvertAsOneUndoStep()
    {
        QFETCH(int, style);
        QFETCH(QByteArray, saved);
        QFETCH(QString, shown);

        const QByteArray mixed("a\r\nb\nc\rd\r\n");
        const QString path = file("mixed.txt", mixed);
        Editor *editor = open(path);
        QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("UTF-8, Mixed"));

        window->encodingMenu()->lineBreakAction(LineBreakStyle(style))->trigger();
        QCOMPARE(vntest::statusPanelText(*window, 3), shown);
        QVERIFY(editor->isModified());
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(vntest::readFile(path), saved);
        // Enter now inserts the chosen kind.
        const QString lineBreak = QString::fromLatin1(saved.mid(1, saved.indexOf('b') - 1));
        typeAtEnd(editor, "e");
        QTest::keyClick(editor->inputWidget(), Qt::Key_Return);
        // lineBreak is what stands between "a" and "b" in `saved`. With CR LF, "b" is at index 3,
        // so mid(1, 2) gives "\r\n"; with LF it is at 2 and mid(1, 1) gives "\n".
        QCOMPARE(editor->text(), QString::fromLatin1(saved) + "e" + lineBreak);

        // The conversion is one step of its own.
        for (int i = 0; i < 3 && editor->text() != QString::fromLatin1(saved); ++i)
            editor->undo();
        // How many undo steps the "e" and the Enter make is left open: the loop stops at the first
        // match and gives up after three.
        QCOMPARE(editor->text(), QString::fromLatin1(saved));
        editor->undo();
        // A single undo must bring back all the breaks, the three kinds in their old places.
        QCOMPARE(editor->text(), QString::fromLatin1(mixed));
    }

    void characterTheEncodingCannotHold_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");

        for (const char *command : {"Save", "Close", "Exit"}) {
            QTest::addRow("%s, Yes", command) << command << int(UiServices::AnswerYes);
            QTest::addRow("%s, No", command) << command << int(UiServices::AnswerNo);
        }
    }
    void characterTheEncodingCannotHold()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);

        const QByteArray latin("caf\xE9\r\n");
        const QString path = file("latin.txt", latin);
        Editor *editor = open(path);
        // é exists in Windows-1252 and the arrow does not, so this one character makes the save
        // impossible in the file's own encoding.
        typeAtEnd(editor, QString::fromUtf8("→"));
        const QString question =
            path + " contains characters that cannot be saved in Windows-1252.  Save it as "
                   "UTF-8 instead?";

        // Save goes straight to the question about the encoding. Close and Exit first ask whether
        // to save, so they need a Yes in front of the row's answer.
        if (command == "Save") {
            ui->answers << answer;
            vntest::actionNamed(*window, "fileSave")->trigger();
        } else if (command == "Close") {
            ui->answers << UiServices::AnswerYes << answer;
            vntest::actionNamed(*window, "fileClose")->trigger();
        } else {
            ui->answers << UiServices::AnswerYes << answer;
            vntest::actionNamed(*window, "fileExit")->trigger();
        }
        QCOMPARE(ui->lastMessage(), question);
        QCOMPARE(ui->messages.last().caption, QStringLiteral("Save As UTF-8?"));
        QCOMPARE(ui->messages.last().buttons, UiServices::YesNo);

        if (answer == UiServices::AnswerYes) {
            // The whole file is written anew, not just the arrow: é turns from E9 into C3 A9, and
            // the arrow is E2 86 92. No mark is put in front.
            QCOMPARE(vntest::readFile(path), QByteArray("caf\xC3\xA9\r\n\xE2\x86\x92"));
            // A list of one empty path: the file's tab is gone and a document that was never saved
            // is left.
            if (command == "Close")
                QCOMPARE(window->FilePaths(), QStringList(QString()));
            if (command == "Save")
                QCOMPARE(vntest::statusPanelText(*window, 3), QStringLiteral("UTF-8, CR LF"));
            QCOMPARE(window->isExiting(), command == "Exit");
            return;
        }
        // No: the file as it was, the document still open, modified and in
        // its own encoding, the program still running.
        QCOMPARE(vntest::readFile(path), latin);
        QVERIFY(!window->isExiting());
        QCOMPARE(window->FilePaths().last(), path);
        QVERIFY(window->documentSet().activeEditor()->isModified());
        QCOMPARE(window->documentSet().activeDocument()->encoding(), TextEncoding::Windows1252);
    }
};

VN_TEST_MAIN(EncodingsTest)
#include "tst_encodings.moc"

// The Tools, Programming and Insert menus and their commands: the text tools
// applied to the active document.

#include "TextToolCommands.h"

#include "DateTimeText.h"
#include "EmailCleanup.h"
#include "LineList.h"
#include "TextCounts.h"
#include "TextTransforms.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"
#include "shared/BusyCursor.h"
#include "shared/MainWindowLink.h"
#include "shared/MenuTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace {

// A style other than Lf or Cr, CrLf included, leaves the switch and gets CR LF, so the function
// has an answer for whatever value comes in. The view returned points at a string literal, which
// lives as long as the program, so callers can hold it without a copy.
QStringView lineBreakText(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Lf:
        return u"\n";
    case LineBreakStyle::Cr:
        return u"\r";
    case LineBreakStyle::CrLf:
        break;
    }
    return u"\r\n";
}

} // namespace

// The menus and actions are built from tables whose rows carry the address of the member to fill,
// so the order of the calls matters: a submenu's member must be filled before it can serve as the
// parent of the next table. The main window becomes the QObject parent, while the link is kept by
// reference and must outlive this object.
TextToolCommands::TextToolCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    tools = addMenu(menuBar, "tools", QStringLiteral("&Tools"));
    // The Word Count row has neither an action member nor a handler; its last field receives the
    // submenu instead, and the call below puts the two counting commands into it.
    addMenuCommands(
        main, tools, this,
        {
            {&toolsCleanup, "toolsCleanup", "&E-mail (Forward) Cleanup", QKeySequence(),
             "Clean up hard to read forwards or other e-mails",
             &TextToolCommands::toolsCleanupClick},
            {nullptr, "toolsWordCount", "Word &Count", QKeySequence(), nullptr, nullptr,
             &toolsWordCount},
            {&toolsSort, "toolsSort", "&Sort Alphabetically", QKeySequence(),
             "Sort lines in ascending alphabetical order", &TextToolCommands::toolsSortClick},
        });
    addMenuCommands(
        main, toolsWordCount, this,
        {
            {&wordcount5Letters, "wordcount5Letters", "5 &Characters = 1 Word", QKeySequence(),
             "5 = 1|Count the words in the file using 5 characters = 1 word",
             &TextToolCommands::wordcount5LettersClick},
            {&wordcountEachWord, "wordcountEachWord", "&Each Individual Word", QKeySequence(),
             "Each Word|Count words in the file; each individual word counts",
             &TextToolCommands::wordcountEachWordClick},
        });

    programming = addMenu(menuBar, "programming", QStringLiteral("&Programming"));
    addMenuCommands(
        main, programming, this,
        {
            {&programmingLinesOfCode, "programmingLinesOfCode", "&Lines-of-Code Count",
             QKeySequence(), "Count the lines of code in the file",
             &TextToolCommands::programmingLinesOfCodeClick},
            {&programmingHTMLSkeleton, "programmingHTMLSkeleton", "&HTML Skeleton", QKeySequence(),
             "Insert an HTML Skeleton to save time creating web pages",
             &TextToolCommands::programmingHTMLSkeletonClick},
            {&programmingWebReadyCode, "programmingWebReadyCode", "&Web-Ready Code", QKeySequence(),
             "Modify the file so that it will be ready to paste into a web page",
             &TextToolCommands::programmingWebReadyCodeClick},
        });

    insert = addMenu(menuBar, "insert", QStringLiteral("&Insert"));
    // Must be created before the loop below, which copies this pointer and the one in insert as
    // the parents of the submenus.
    PopupMenuDateAndTime = newPopupMenu(main.mainWindow(), "PopupMenuDateAndTime");

    // The Insert menu and the button's popup hold the same three submenus,
    // leading to the same six handlers; only the names differ.
    struct Names
    {
        // These are addresses of members and not their values, since the menus and actions do not
        // exist yet while the table is being written.
        QMenu **menu;
        const char *name;
        QAction **shortAction;
        const char *shortName;
        QAction **longAction;
        const char *longName;
    };
    // One row describes a submenu for both places: caption, key, hints and handlers are shared, so
    // a change here reaches the Insert menu and the popup alike, and inMenu and inPopup tell which
    // members each copy fills.
    struct Group
    {
        const char *caption;
        QKeySequence shortcut;
        const char *hint;
        const char *shortHint;
        Handler shortHandler;
        const char *longHint;
        Handler longHandler;
        Names inMenu;
        Names inPopup;
    };
    const Group groups[] = {
        {"&Date",
         QKeySequence(Qt::CTRL | Qt::Key_D),
         "Date|Insert the current date into the file",
         "Short Date|Insert the date in short format",
         &TextToolCommands::insertDateClick,
         "Long Date|Insert the date in long format",
         &TextToolCommands::dateLongClick,
         {&insertDate, "insertDate", &dateShort, "dateShort", &dateLong, "dateLong"},
         {&Date, "Date", &Short1, "Short1", &Long1, "Long1"}},
        {"&Time",
         QKeySequence(Qt::CTRL | Qt::Key_T),
         "Time|Insert the current time into the file",
         "Short Time|Insert the time in short format",
         &TextToolCommands::insertTimeClick,
         "Long Time|Insert the time in long format",
         &TextToolCommands::timeLongClick,
         {&insertTime, "insertTime", &timeShort, "timeShort", &timeLong, "timeLong"},
         {&Time, "Time", &Short2, "Short2", &Long2, "Long2"}},
        {"Date A&nd Time",
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         "Date And Time|Insert the current date and time into the file",
         "Short Date and Time|Insert the date and time in short format",
         &TextToolCommands::dateandtimeShortClick,
         "Long Date and Time|Insert the date and time in long format",
         &TextToolCommands::dateandtimeLongClick,
         {&insertDateAndTime, "insertDateAndTime", &dateandtimeShort, "dateandtimeShort",
          &dateandtimeLong, "dateandtimeLong"},
         {&DateAndTime, "DateAndTime", &Short3, "Short3", &Long3, "Long3"}},
    };
    // Each row makes two submenus and four actions, so the three rows give six submenus and twelve
    // actions.
    for (const Group &g : groups) {
        for (const auto &[parent, names] :
             {std::pair{insert, g.inMenu}, std::pair{PopupMenuDateAndTime, g.inPopup}}) {
            // This call has to come first: it stores the new submenu through names.menu, and the
            // next call reads it back as the parent of the Short and Long entries.
            addMenuCommands(
                main, parent, this,
                {{nullptr, names.name, g.caption, g.shortcut, g.hint, nullptr, names.menu}});
            addMenuCommands(main, *names.menu, this,
                            {
                                {names.shortAction, names.shortName, "&Short", QKeySequence(),
                                 g.shortHint, g.shortHandler},
                                {names.longAction, names.longName, "&Long", QKeySequence(),
                                 g.longHint, g.longHandler},
                            });
            // A submenu has no command of its own; its key picks the short
            // style, the one a quick key press most likely wants.
            QAction *shortStyle = *names.shortAction;
            // The lambda captures the action pointer by value because the table and its rows are
            // gone once the constructor returns. For Ctrl+D the path is the Date submenu's own
            // action, then dateShort, then insertDateClick. Going through trigger() rather than
            // calling the handler means a disabled short action does nothing.
            connect((*names.menu)->menuAction(), &QAction::triggered, this,
                    [shortStyle] { shortStyle->trigger(); });
        }
        // The popup's twins show the same keys, but only the main menu takes
        // them, so one key press never runs two commands.
        (*g.inPopup.menu)->menuAction()->setShortcutContext(Qt::WidgetShortcut);
    }
}

// Besides the lines, this hands back the two things replaceDocumentLines needs to rebuild the text
// later: the breaks between the lines and whether the text ended with one.
QStringList TextToolCommands::documentLines(const Document *document, bool *endsWithLineBreak,
                                            QStringList *lineBreaks)
{
    return splitIntoLines(document->editor()->text(), endsWithLineBreak, lineBreaks);
}

// Every line the tool kept or changed keeps its own line break; only the
// lines it added take the document's style.
void TextToolCommands::replaceDocumentLines(Document *document, const QStringList &lines,
                                            const QList<qsizetype> &origins,
                                            const QStringList &lineBreaks, bool endWithLineBreak)
{
    // The bytes need a named variable, because the string_view passed on below points into them
    // and a temporary would be gone before the call. The view carries its length, so a zero
    // character in the text does not cut it short.
    const QByteArray text =
        joinLinesKeepingBreaks(lines, origins, lineBreaks,
                               lineBreakText(document->lineBreakStyle()), endWithLineBreak)
            .toUtf8();
    document->editor()->replaceAllText(std::string_view(text.constData(), size_t(text.size())));
}

void TextToolCommands::toolsCleanupClick()
{
    Document *document = m_main.activeDocument();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(document, &endsWithLineBreak, &lineBreaks);
    bool changed = false;
    QList<qsizetype> origins;
    // The origins tell, for each cleaned line, which old line it came from, so that its break can
    // be looked up in lineBreaks.
    const QStringList cleaned = CleanupEmailText(lines, &changed, &origins);
    // A run that finds nothing to clean leaves the document, and whether it
    // needs saving, exactly as it was.
    if (changed)
        replaceDocumentLines(document, cleaned, origins, lineBreaks, endsWithLineBreak);
}

void TextToolCommands::wordcount5LettersClick()
{
    // The wording starts with a space because showCount joins it straight to the number: 12 gives
    // "The document contains 12 words based on 5 characters to a word."
    showCount(CountFiveCharWords, QStringLiteral(" words based on 5 characters to a word."),
              QStringLiteral("Word Count"));
}

void TextToolCommands::wordcountEachWordClick()
{
    showCount(CountIndividualWords, QStringLiteral(" individual words."),
              QStringLiteral("Word Count"));
}

void TextToolCommands::programmingLinesOfCodeClick()
{
    showCount(CountLinesOfCode, QStringLiteral(" lines of code."),
              QStringLiteral("Lines of Code Count"));
}

void TextToolCommands::showCount(qint64 (*count)(std::string_view), const QString &what,
                                 const QString &caption)
{
    const Editor *editor = m_main.activeEditor();
    // Declared outside the block so that the result outlives it. The block ends before the message
    // box opens, and the busy cursor object is destroyed with it instead of lasting until the user
    // answers.
    qint64 n = 0;
    {
        const BusyCursor busy;
        n = count(editor->utf8());
    }
    uiServices().messageBox(m_main.mainWindow(),
                            QStringLiteral("The document contains ") + QString::number(n) + what,
                            caption, UiServices::Ok, UiServices::NoIcon);
}

void TextToolCommands::toolsSortClick()
{
    Document *document = m_main.activeDocument();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(document, &endsWithLineBreak, &lineBreaks);
    // An empty document is left as it is. Any other is written back even if its lines were already
    // in order, since SortLines reports no change flag.
    if (document->editor()->length() == 0)
        return;
    QList<qsizetype> origins;
    // QLocale() is the application's default locale, which decides the collation. The lines
    // "pear", "", "Apple" become "", "Apple", "pear" with origins 1, 2, 0, and through these each
    // line finds its own break again at its new place.
    const QStringList sorted = SortLines(lines, QLocale(), &origins);
    replaceDocumentLines(document, sorted, origins, lineBreaks, endsWithLineBreak);
}

void TextToolCommands::programmingWebReadyCodeClick()
{
    Document *document = m_main.activeDocument();
    // Lives to the end of the function, so it spans the reading, the escaping and the writing
    // back.
    const BusyCursor busy;
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(document, &endsWithLineBreak, &lineBreaks);
    // "<pre>" and "</pre>" are added around the document's own lines.
    QList<qsizetype> origins;
    // The list must match the result of MakeWebReadyCode entry for entry: the old lines plus one
    // added at each end. Three lines give -1, 0, 1, 2, -1.
    origins.reserve(lines.size() + 2);
    // An origin of -1 marks a line that comes from no old line and so has no break of its own to
    // keep.
    origins.append(-1);
    for (qsizetype i = 0; i < lines.size(); ++i)
        origins.append(i);
    origins.append(-1);
    replaceDocumentLines(document, MakeWebReadyCode(lines), origins, lineBreaks, endsWithLineBreak);
}

void TextToolCommands::programmingHTMLSkeletonClick()
{
    const Document *document = m_main.activeDocument();
    Editor *editor = document->editor();
    // Typed in where the selection begins; what was selected follows it.
    editor->setSelection(editor->selectionStart(), 0);
    // The skeleton is joined with the document's own break, eleven of them between its twelve
    // lines, so the text inserted is 195 characters with LF or CR and 206 with CR LF.
    editor->replaceSelection(HtmlSkeletonText(lineBreakText(document->lineBreakStyle())));
}

void TextToolCommands::InsertDateTimeText(DateTimeStyle style)
{
    // The clock is read once for the whole text, so in the combined styles the date and the time
    // belong to the same moment, even around midnight.
    const QString text = dateTimeText(style, QDateTime::currentDateTime());
    Editor *editor = m_main.activeEditor();
    // A selection of length zero leaves replaceSelection nothing to overwrite. With five
    // characters selected from position 10, the text goes in at 10 and those five stay behind it.
    editor->setSelection(editor->selectionStart(), 0);
    editor->replaceSelection(text);
}

// Reached from the Short entry of the Insert menu and of the popup, and from the submenu's key,
// which triggers that entry.
void TextToolCommands::insertDateClick()
{
    InsertDateTimeText(DateTimeStyle::ShortDate);
}

// The key of the submenu does not lead here; the long style is picked by its own entry in either
// menu.
void TextToolCommands::dateLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongDate);
}

void TextToolCommands::insertTimeClick()
{
    InsertDateTimeText(DateTimeStyle::ShortTime);
}

void TextToolCommands::timeLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongTime);
}

void TextToolCommands::dateandtimeShortClick()
{
    InsertDateTimeText(DateTimeStyle::ShortDateAndTime);
}

void TextToolCommands::dateandtimeLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongDateAndTime);
}

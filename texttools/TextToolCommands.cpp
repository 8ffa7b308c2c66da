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

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The views point at string literals, so they stay valid after the return. CrLf leaves the switch
// and shares the last return with a value that matches no case, so CR LF is also the fallback.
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

// The object is parented to the main window, which therefore deletes it, while m_main is kept as a
// reference and must outlive this object. Menus and entries appear in the order of the statements
// below, and a menu has to exist before addCommand can be given it.
TextToolCommands::TextToolCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    tools = menuBar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("tools"));
    toolsCleanup = addCommand(tools, QStringLiteral("toolsCleanup"),
                              QStringLiteral("&E-mail (Forward) Cleanup"),
                              QStringLiteral("Clean up hard to read forwards or other e-mails"),
                              &TextToolCommands::toolsCleanupClick);
    toolsWordCount = tools->addMenu(QStringLiteral("Word &Count"));
    toolsWordCount->setObjectName(QStringLiteral("toolsWordCount"));
    // A submenu is two objects, the QMenu and the action that shows it in its parent. Both get the
    // same name, so a lookup by name works for either type.
    toolsWordCount->menuAction()->setObjectName(QStringLiteral("toolsWordCount"));
    wordcount5Letters =
        addCommand(toolsWordCount, QStringLiteral("wordcount5Letters"),
                   QStringLiteral("5 &Characters = 1 Word"),
                   QStringLiteral("5 = 1|Count the words in the file using 5 characters = 1 word"),
                   &TextToolCommands::wordcount5LettersClick);
    wordcountEachWord =
        addCommand(toolsWordCount, QStringLiteral("wordcountEachWord"),
                   QStringLiteral("&Each Individual Word"),
                   QStringLiteral("Each Word|Count words in the file; each individual word counts"),
                   &TextToolCommands::wordcountEachWordClick);
    toolsSort =
        addCommand(tools, QStringLiteral("toolsSort"), QStringLiteral("&Sort Alphabetically"),
                   QStringLiteral("Sort lines in ascending alphabetical order"),
                   &TextToolCommands::toolsSortClick);

    programming = menuBar->addMenu(QStringLiteral("&Programming"));
    programming->setObjectName(QStringLiteral("programming"));
    programmingLinesOfCode = addCommand(programming, QStringLiteral("programmingLinesOfCode"),
                                        QStringLiteral("&Lines-of-Code Count"),
                                        QStringLiteral("Count the lines of code in the file"),
                                        &TextToolCommands::programmingLinesOfCodeClick);
    programmingHTMLSkeleton = addCommand(
        programming, QStringLiteral("programmingHTMLSkeleton"), QStringLiteral("&HTML Skeleton"),
        QStringLiteral("Insert an HTML Skeleton to save time creating web pages"),
        &TextToolCommands::programmingHTMLSkeletonClick);
    programmingWebReadyCode = addCommand(
        programming, QStringLiteral("programmingWebReadyCode"), QStringLiteral("&Web-Ready Code"),
        QStringLiteral("Modify the file so that it will be ready to paste into a web page"),
        &TextToolCommands::programmingWebReadyCodeClick);

    insert = menuBar->addMenu(QStringLiteral("&Insert"));
    insert->setObjectName(QStringLiteral("insert"));
    // This menu is not added to the menu bar. Its parent, the main window, owns it and deletes it.
    PopupMenuDateAndTime = new QMenu(main.mainWindow());
    PopupMenuDateAndTime->setObjectName(QStringLiteral("PopupMenuDateAndTime"));

    // The Insert menu and the button's popup hold the same three submenus,
    // leading to the same six handlers.
    struct Style
    {
        // The names and hints are plain char strings that the loop below converts with fromLatin1,
        // so text outside Latin-1 would come out wrong here.
        const char *name;
        const char *hint;
        Handler handler;
    };
    struct Group
    {
        const char *menuName;
        const char *popupName;
        const char *caption;
        QKeySequence shortcut;
        const char *hint;
        Style shortStyle;
        Style longStyle;
        // These six pointers are the addresses of member fields. The loop writes the created menus
        // and actions through them, which is how one table fills fields such as insertDate and
        // Short1.
        QMenu **menu;
        QMenu **popup;
        QAction **menuShort;
        QAction **menuLong;
        QAction **popupShort;
        QAction **popupLong;
    };
    // The initialisers are positional, so their order must follow the fields of Group. One row
    // makes one submenu in the Insert menu and its twin in the popup, and the order of the rows is
    // the order on screen.
    const Group groups[] = {
        {"insertDate",
         "Date",
         "&Date",
         QKeySequence(Qt::CTRL | Qt::Key_D),
         "Date|Insert the current date into the file",
         {"dateShort", "Short Date|Insert the date in short format",
          &TextToolCommands::insertDateClick},
         {"dateLong", "Long Date|Insert the date in long format", &TextToolCommands::dateLongClick},
         &insertDate,
         &Date,
         &dateShort,
         &dateLong,
         &Short1,
         &Long1},
        {"insertTime",
         "Time",
         "&Time",
         QKeySequence(Qt::CTRL | Qt::Key_T),
         "Time|Insert the current time into the file",
         {"timeShort", "Short Time|Insert the time in short format",
          &TextToolCommands::insertTimeClick},
         {"timeLong", "Long Time|Insert the time in long format", &TextToolCommands::timeLongClick},
         &insertTime,
         &Time,
         &timeShort,
         &timeLong,
         &Short2,
         &Long2},
        {"insertDateAndTime",
         "DateAndTime",
         "Date A&nd Time",
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D),
         "Date And Time|Insert the current date and time into the file",
         {"dateandtimeShort", "Short Date and Time|Insert the date and time in short format",
          &TextToolCommands::dateandtimeShortClick},
         {"dateandtimeLong", "Long Date and Time|Insert the date and time in long format",
          &TextToolCommands::dateandtimeLongClick},
         &insertDateAndTime,
         &DateAndTime,
         &dateandtimeShort,
         &dateandtimeLong,
         &Short3,
         &Long3},
    };
    // Numbers the popup's object names by row: the first row gives Short1 and Long1, the third
    // Short3 and Long3. Moving a row would part these names from the fields of the same name that
    // the table points to.
    int popupNumber = 1;
    for (const Group &g : groups) {
        const QString hint = QString::fromLatin1(g.hint);
        const QString caption = QString::fromLatin1(g.caption);
        const QString shortHint = QString::fromLatin1(g.shortStyle.hint);
        const QString longHint = QString::fromLatin1(g.longStyle.hint);
        *g.menu = addDateTimeMenu(insert, QString::fromLatin1(g.menuName), caption, g.shortcut,
                                  hint, QString::fromLatin1(g.shortStyle.name), shortHint,
                                  g.shortStyle.handler, QString::fromLatin1(g.longStyle.name),
                                  longHint, g.longStyle.handler, g.menuShort, g.menuLong);
        *g.popup =
            addDateTimeMenu(PopupMenuDateAndTime, QString::fromLatin1(g.popupName), caption,
                            g.shortcut, hint, QStringLiteral("Short%1").arg(popupNumber), shortHint,
                            g.shortStyle.handler, QStringLiteral("Long%1").arg(popupNumber),
                            longHint, g.longStyle.handler, g.popupShort, g.popupLong);
        // The popup's twins show the same keys, but only the main menu takes
        // them, so one key press never runs two commands.
        (*g.popup)->menuAction()->setShortcutContext(Qt::WidgetShortcut);
        ++popupNumber;
    }
}

// Builds one submenu under `parent` and returns it, handing its two entries back through
// shortAction and longAction. Both pointers are written without a test, so they must not be null.
QMenu *TextToolCommands::addDateTimeMenu(QMenu *parent, const QString &name, const QString &caption,
                                         const QKeySequence &shortcut, const QString &hint,
                                         const QString &shortName, const QString &shortHint,
                                         Handler shortHandler, const QString &longName,
                                         const QString &longHint, Handler longHandler,
                                         QAction **shortAction, QAction **longAction)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(name);
    QAction *entry = menu->menuAction();
    entry->setObjectName(name);
    // The hint holds a short and a long text parted by a bar. In "Date|Insert the current date
    // into the file" the bar is at 4, so the tool tip is the first 4 characters, "Date", and the
    // status tip starts at 5. Without a bar the index is -1, and both calls then return the whole
    // hint.
    const qsizetype bar = hint.indexOf('|');
    entry->setToolTip(hint.left(bar));
    entry->setStatusTip(hint.mid(bar + 1));
    *shortAction = addCommand(menu, shortName, QStringLiteral("&Short"), shortHint, shortHandler);
    *longAction = addCommand(menu, longName, QStringLiteral("&Long"), longHint, longHandler);
    // A submenu has no command of its own; its key picks the short style,
    // the one a quick key press most likely wants.
    entry->setShortcut(shortcut);
    // A copy of the pointer is captured, since the parameter shortAction is gone by the time the
    // key is pressed. Triggering the action, not the handler, makes the key take the same path as
    // a click on the short entry.
    QAction *shortStyle = *shortAction;
    connect(entry, &QAction::triggered, this, [shortStyle] { shortStyle->trigger(); });
    return menu;
}

// Splits the text and reports through the two out parameters what the lines themselves do not
// hold: their breaks, and whether the text ended with one. Callers keep both and hand them back to
// replaceDocumentLines, so that the breaks survive the rewriting.
QStringList TextToolCommands::documentLines(const Editor *editor, bool *endsWithLineBreak,
                                            QStringList *lineBreaks)
{
    return splitIntoLines(editor->text(), endsWithLineBreak, lineBreaks);
}

// Every line the tool kept or changed keeps its own line break; only the
// lines it added take the document's style.
void TextToolCommands::replaceDocumentLines(Editor *editor, const QStringList &lines,
                                            const QList<qsizetype> &origins,
                                            const QStringList &lineBreaks, bool endWithLineBreak)
{
    // The bytes are held in a named variable because the view passed below points into them and
    // must not outlive them.
    const QByteArray text =
        joinLinesKeepingBreaks(lines, origins, lineBreaks, lineBreakText(editor->lineBreakStyle()),
                               endWithLineBreak)
            .toUtf8();
    // The length is passed explicitly, so a zero character inside the document does not cut the
    // text short.
    editor->replaceAllText(std::string_view(text.constData(), size_t(text.size())));
}

// Splits the document, lets CleanupEmailText work on the lines, and writes back on its report of a
// change. `origins` ties the cleaned lines to the old ones, so that they can get their former
// breaks back.
void TextToolCommands::toolsCleanupClick()
{
    Editor *editor = activeEditor();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(editor, &endsWithLineBreak, &lineBreaks);
    bool changed = false;
    QList<qsizetype> origins;
    const QStringList cleaned = CleanupEmailText(lines, &changed, &origins);
    // A run that finds nothing to clean leaves the document, and whether it
    // needs saving, exactly as it was.
    if (changed)
        replaceDocumentLines(editor, cleaned, origins, lineBreaks, endsWithLineBreak);
}

// The label starts with a space because showCount sets it directly after the number. By the rule
// in TextCounts.h, "a b c" has 5 characters, so the message reads "The document contains 1 words
// based on 5 characters to a word."
void TextToolCommands::wordcount5LettersClick()
{
    showCount(CountFiveCharWords, QStringLiteral(" words based on 5 characters to a word."),
              QStringLiteral("Word Count"));
}

// Shares the caption with the five-character count, so the label is what tells the two results
// apart. Here "a b c" gives 3.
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

// The three counting commands differ in the function and the texts they pass; the rest is done
// here. The count gets the editor's buffer directly and the document is not changed.
void TextToolCommands::showCount(qint64 (*count)(std::string_view), const QString &what,
                                 const QString &caption)
{
    const Editor *editor = activeEditor();
    // Declared outside the block below so that the result outlives the busy cursor.
    qint64 n = 0;
    {
        // The block ends before the message box opens, so this object is destroyed first and the
        // busy cursor does not stay on while the box waits for the user.
        const BusyCursor busy;
        n = count(editor->utf8());
    }
    uiServices().messageBox(m_main.mainWindow(),
                            QStringLiteral("The document contains ") + QString::number(n) + what,
                            caption, UiServices::Ok, UiServices::NoIcon);
}

// Sorts the lines and writes them back with `origins`, which lets a line take its own break along
// to its new place. The text is written back even when the order has not changed.
void TextToolCommands::toolsSortClick()
{
    Editor *editor = activeEditor();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(editor, &endsWithLineBreak, &lineBreaks);
    // An empty document has nothing to sort and is left untouched.
    if (editor->length() == 0)
        return;
    QList<qsizetype> origins;
    // The default locale decides the collation. Lines "b", "" and "a" come back as "", "a", "b"
    // with origins 1, 2, 0, because empty lines go first and the others follow in order.
    const QStringList sorted = SortLines(lines, QLocale(), &origins);
    // Whether the text ends with a break is passed separately from the lines, since after sorting
    // a different line may be the last.
    replaceDocumentLines(editor, sorted, origins, lineBreaks, endsWithLineBreak);
}

void TextToolCommands::programmingWebReadyCodeClick()
{
    Editor *editor = activeEditor();
    // No dialog follows, so the busy cursor may last until the method returns, through the
    // splitting, escaping and writing back.
    const BusyCursor busy;
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = documentLines(editor, &endsWithLineBreak, &lineBreaks);
    // "<pre>" and "</pre>" are added around the document's own lines.
    QList<qsizetype> origins;
    // MakeWebReadyCode returns no origins, so they are built here and must match its result entry
    // by entry: one line added in front, the document's lines one to one, one line added behind.
    // For two lines this gives -1, 0, 1, -1, where -1 marks a line without an original. A change
    // in what that function adds needs the same change here.
    origins.reserve(lines.size() + 2);
    origins.append(-1);
    for (qsizetype i = 0; i < lines.size(); ++i)
        origins.append(i);
    origins.append(-1);
    replaceDocumentLines(editor, MakeWebReadyCode(lines), origins, lineBreaks, endsWithLineBreak);
}

void TextToolCommands::programmingHTMLSkeletonClick()
{
    Editor *editor = activeEditor();
    // Typed in where the selection begins; what was selected follows it.
    editor->setSelection(editor->selectionStart(), 0);
    // The skeleton is built with the document's own line-break style. Its 12 lines are joined by
    // 11 breaks with none at the end, so the text after the insertion point continues right behind
    // "</html>".
    editor->replaceSelection(HtmlSkeletonText(lineBreakText(editor->lineBreakStyle())));
}

// The six date and time handlers all end here and differ just in the style they pass.
void TextToolCommands::InsertDateTimeText(DateTimeStyle style)
{
    // The clock is read once, so the date and the time in a combined text belong to the same
    // moment.
    const QString text = dateTimeText(style, QDateTime::currentDateTime());
    Editor *editor = activeEditor();
    // Shrinks the selection to nothing at its start, so that the next call inserts instead of
    // overwriting. With text selected from position 10, the date goes in at 10 and the selected
    // text moves behind it.
    editor->setSelection(editor->selectionStart(), 0);
    editor->replaceSelection(text);
}

// Serves the short entry of both Date submenus, and also their shortcut, which triggers that
// entry.
void TextToolCommands::insertDateClick()
{
    InsertDateTimeText(DateTimeStyle::ShortDate);
}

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

// Passes an empty key sequence, so these commands get no shortcut here; the date and time keys sit
// on the submenus instead. The lambda binds the member function to this object, which must
// therefore live as long as the action can fire.
QAction *TextToolCommands::addCommand(QMenu *menu, const QString &name, const QString &caption,
                                      const QString &hint, Handler handler)
{
    return m_main.addCommand(menu, name, caption, QKeySequence(), hint,
                             [this, handler] { (this->*handler)(); });
}

// Asked afresh by each command and not stored, since the active document can change between two
// clicks. The commands use the pointer directly, so they need an active editor when they run.
Editor *TextToolCommands::activeEditor() const
{
    return m_main.activeEditor();
}

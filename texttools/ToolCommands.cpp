// The Tools, Programming and Insert menus and their commands: the text tools
// applied to the active document.

#include "DateTimeText.h"
#include "EmailCleanup.h"
#include "LineList.h"
#include "TextCounts.h"
#include "TextTransforms.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/UiServices.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace {

// CrLf leaves the switch by its break and shares the final return, so a value comes back whatever
// the style holds. The views point at string literals, which live as long as the program, so a
// caller may keep one without owning a copy.
QStringView LineBreakText(LineBreakStyle style)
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

// Builds the three menus in the order they appear on the menu bar and stores each menu and action
// in a member. Tools and Programming are written out one command at a time; Insert is driven by a
// table, because its entries exist twice, once in the menu bar and once in the button's popup.
void TfrmMain::CreateToolMenus()
{
    tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("tools"));
    toolsCleanup = AddCommand(tools, QStringLiteral("toolsCleanup"),
                              QStringLiteral("&E-mail (Forward) Cleanup"), QKeySequence(),
                              QStringLiteral("Clean up hard to read forwards or other e-mails"),
                              &TfrmMain::toolsCleanupClick);
    // A submenu is two objects, the QMenu and the action that shows it in its parent. Both get the
    // same object name, so a search by name finds either one, depending on the type asked for.
    toolsWordCount = tools->addMenu(QStringLiteral("Word &Count"));
    toolsWordCount->setObjectName(QStringLiteral("toolsWordCount"));
    toolsWordCount->menuAction()->setObjectName(QStringLiteral("toolsWordCount"));
    wordcount5Letters =
        AddCommand(toolsWordCount, QStringLiteral("wordcount5Letters"),
                   QStringLiteral("5 &Characters = 1 Word"), QKeySequence(),
                   QStringLiteral("5 = 1|Count the words in the file using 5 characters = 1 word"),
                   &TfrmMain::wordcount5LettersClick);
    wordcountEachWord =
        AddCommand(toolsWordCount, QStringLiteral("wordcountEachWord"),
                   QStringLiteral("&Each Individual Word"), QKeySequence(),
                   QStringLiteral("Each Word|Count words in the file; each individual word counts"),
                   &TfrmMain::wordcountEachWordClick);
    toolsSort = AddCommand(
        tools, QStringLiteral("toolsSort"), QStringLiteral("&Sort Alphabetically"), QKeySequence(),
        QStringLiteral("Sort lines in ascending alphabetical order"), &TfrmMain::toolsSortClick);

    programming = menuBar()->addMenu(QStringLiteral("&Programming"));
    programming->setObjectName(QStringLiteral("programming"));
    programmingLinesOfCode = AddCommand(programming, QStringLiteral("programmingLinesOfCode"),
                                        QStringLiteral("&Lines-of-Code Count"), QKeySequence(),
                                        QStringLiteral("Count the lines of code in the file"),
                                        &TfrmMain::programmingLinesOfCodeClick);
    programmingHTMLSkeleton = AddCommand(
        programming, QStringLiteral("programmingHTMLSkeleton"), QStringLiteral("&HTML Skeleton"),
        QKeySequence(), QStringLiteral("Insert an HTML Skeleton to save time creating web pages"),
        &TfrmMain::programmingHTMLSkeletonClick);
    programmingWebReadyCode = AddCommand(
        programming, QStringLiteral("programmingWebReadyCode"), QStringLiteral("&Web-Ready Code"),
        QKeySequence(),
        QStringLiteral("Modify the file so that it will be ready to paste into a web page"),
        &TfrmMain::programmingWebReadyCodeClick);

    insert = menuBar()->addMenu(QStringLiteral("&Insert"));
    insert->setObjectName(QStringLiteral("insert"));
    // This menu is not part of the menu bar. The window owns it and btnDateAndTimeClick opens it,
    // and it has to exist before the loop below hangs the second set of submenus in it.
    PopupMenuDateAndTime = new QMenu(this);
    PopupMenuDateAndTime->setObjectName(QStringLiteral("PopupMenuDateAndTime"));

    // The Insert menu and the button's popup hold the same three submenus,
    // leading to the same six handlers.
    struct Style
    {
        // Names the action in the Insert menu only. The popup's copy is named by number instead,
        // because object names would otherwise occur twice in the window.
        const char *name;
        const char *hint;
        void (TfrmMain::*handler)();
    };
    // One row describes a submenu once and is used for two: menuName goes to the Insert menu and
    // popupName to the popup, while caption, shortcut, hints and handlers are common to both.
    struct Group
    {
        const char *menuName;
        const char *popupName;
        const char *caption;
        QKeySequence shortcut;
        const char *hint;
        Style shortStyle;
        Style longStyle;
        // From here on the row holds addresses of the window's members, not their values. The
        // members are filled only when the loop runs, so a copy of the pointer taken now would be
        // of no use and could not be written back.
        QMenu **menu;
        QMenu **popup;
        QAction **menuShort;
        QAction **menuLong;
        QAction **popupShort;
        QAction **popupLong;
    };
    // The order of the rows is the order of the submenus in both menus. It also decides the
    // numbers in the popup's object names, so a row that is moved or put in between needs its
    // Short and Long members renumbered to match.
    const Group groups[] = {
        {"insertDate",
         "Date",
         "&Date",
         QKeySequence(Qt::CTRL | Qt::Key_D),
         "Date|Insert the current date into the file",
         {"dateShort", "Short Date|Insert the date in short format", &TfrmMain::insertDateClick},
         {"dateLong", "Long Date|Insert the date in long format", &TfrmMain::dateLongClick},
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
         {"timeShort", "Short Time|Insert the time in short format", &TfrmMain::insertTimeClick},
         {"timeLong", "Long Time|Insert the time in long format", &TfrmMain::timeLongClick},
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
          &TfrmMain::dateandtimeShortClick},
         {"dateandtimeLong", "Long Date and Time|Insert the date and time in long format",
          &TfrmMain::dateandtimeLongClick},
         &insertDateAndTime,
         &DateAndTime,
         &dateandtimeShort,
         &dateandtimeLong,
         &Short3,
         &Long3},
    };
    // Counts the rows from 1 to name the popup's actions. The second row, Time, gives "Short2" and
    // "Long2", the same names as the members Short2 and Long2 whose addresses stand in that row.
    int popupNumber = 1;
    for (const Group &g : groups) {
        const QString hint = QString::fromLatin1(g.hint);
        const QString caption = QString::fromLatin1(g.caption);
        const QString shortHint = QString::fromLatin1(g.shortStyle.hint);
        const QString longHint = QString::fromLatin1(g.longStyle.hint);
        *g.menu = AddDateTimeMenu(insert, QString::fromLatin1(g.menuName), caption, g.shortcut,
                                  hint, QString::fromLatin1(g.shortStyle.name), shortHint,
                                  g.shortStyle.handler, QString::fromLatin1(g.longStyle.name),
                                  longHint, g.longStyle.handler, g.menuShort, g.menuLong);
        *g.popup =
            AddDateTimeMenu(PopupMenuDateAndTime, QString::fromLatin1(g.popupName), caption,
                            g.shortcut, hint, QStringLiteral("Short%1").arg(popupNumber), shortHint,
                            g.shortStyle.handler, QStringLiteral("Long%1").arg(popupNumber),
                            longHint, g.longStyle.handler, g.popupShort, g.popupLong);
        // The popup's twins show the same keys, but only the main menu takes
        // them, so one key press never runs two commands.
        (*g.popup)->menuAction()->setShortcutContext(Qt::WidgetShortcut);
        ++popupNumber;
    }
}

// Builds one submenu with a Short and a Long entry and hands both actions back through shortAction
// and longAction. Both addresses are written without a test, so neither may be null. The caller
// stores the returned menu; the menu itself belongs to the parent menu.
QMenu *TfrmMain::AddDateTimeMenu(QMenu *parent, const QString &name, const QString &caption,
                                 const QKeySequence &shortcut, const QString &hint,
                                 const QString &shortName, const QString &shortHint,
                                 void (TfrmMain::*shortHandler)(), const QString &longName,
                                 const QString &longHint, void (TfrmMain::*longHandler)(),
                                 QAction **shortAction, QAction **longAction)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(name);
    QAction *entry = menu->menuAction();
    entry->setObjectName(name);
    // The hint holds a short and a long text with a bar between them. "Date|Insert the current
    // date into the file" has its bar at 4, so the tool tip becomes "Date" and the status tip the
    // rest. Without a bar the index is -1, and left(-1) and mid(0) both give the whole hint.
    const qsizetype bar = hint.indexOf('|');
    entry->setToolTip(hint.left(bar));
    entry->setStatusTip(hint.mid(bar + 1));
    *shortAction = AddCommand(menu, shortName, QStringLiteral("&Short"), QKeySequence(), shortHint,
                              shortHandler);
    *longAction =
        AddCommand(menu, longName, QStringLiteral("&Long"), QKeySequence(), longHint, longHandler);
    // A submenu has no command of its own; its key picks the short style,
    // the one a quick key press most likely wants.
    entry->setShortcut(shortcut);
    // The lambda outlives this call, so it captures the action itself and not the address
    // parameter it was returned through. Triggering the action, rather than calling shortHandler,
    // sends the key press down the same path as a click on Short.
    QAction *shortStyle = *shortAction;
    connect(entry, &QAction::triggered, this, [shortStyle] { shortStyle->trigger(); });
    return menu;
}

// The first half of each whole-document tool; ReplaceDocumentLines is the second. What comes back
// in endsWithLineBreak and lineBreaks has to be kept and passed on to it, since the lines alone no
// longer tell how they were separated.
QStringList TfrmMain::DocumentLines(const Editor *editor, bool *endsWithLineBreak,
                                    QStringList *lineBreaks) const
{
    return SplitIntoLines(editor->text(), endsWithLineBreak, lineBreaks);
}

// Every line the tool kept or changed keeps its own line break; only the
// lines it added take the document's style.
void TfrmMain::ReplaceDocumentLines(Editor *editor, const QStringList &lines,
                                    const QList<qsizetype> &origins, const QStringList &lineBreaks,
                                    bool endWithLineBreak)
{
    // lines and origins run side by side: origins holds, for each new line, the index of the old
    // line it came from, or -1 for an added one. The encoded bytes stay in a named variable
    // because the view passed on below only points into them.
    const QByteArray text =
        JoinLinesKeepingBreaks(lines, origins, lineBreaks, LineBreakText(editor->lineBreakStyle()),
                               endWithLineBreak)
            .toUtf8();
    // The length is given in bytes of UTF-8, not in characters: "é" is one character in the
    // QString but two bytes here. Passing it explicitly also keeps a zero character inside the
    // text from ending it early.
    editor->replaceAllText(std::string_view(text.constData(), size_t(text.size())));
}

void TfrmMain::toolsCleanupClick()
{
    Editor *editor = ActiveEditor();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = DocumentLines(editor, &endsWithLineBreak, &lineBreaks);
    bool changed = false;
    // These indexes refer to the lines as they were before the cleanup, so they fit lineBreaks,
    // which was filled from the same split. Removed lines simply have no entry.
    QList<qsizetype> origins;
    const QStringList cleaned = CleanupEmailText(lines, &changed, &origins);
    // A run that finds nothing to clean leaves the document, and whether it
    // needs saving, exactly as it was.
    if (changed)
        ReplaceDocumentLines(editor, cleaned, origins, lineBreaks, endsWithLineBreak);
}

void TfrmMain::wordcount5LettersClick()
{
    // The text starts with a space because ShowCount puts it straight after the number, as in "The
    // document contains 12 words based on 5 characters to a word."
    ShowCount(CountFiveCharWords, QStringLiteral(" words based on 5 characters to a word."),
              QStringLiteral("Word Count"));
}

void TfrmMain::wordcountEachWordClick()
{
    ShowCount(CountIndividualWords, QStringLiteral(" individual words."),
              QStringLiteral("Word Count"));
}

void TfrmMain::programmingLinesOfCodeClick()
{
    ShowCount(CountLinesOfCode, QStringLiteral(" lines of code."),
              QStringLiteral("Lines of Code Count"));
}

// Runs one of the counters and reports its result. The counter is a plain function over the UTF-8
// text, so a new count needs only such a function and a phrase to follow the number. The document
// is only read.
void TfrmMain::ShowCount(qint64 (*count)(std::string_view), const QString &what,
                         const QString &caption)
{
    const Editor *editor = ActiveEditor();
    SetBusyCursor(true);
    const qint64 n = count(editor->utf8());
    // The normal cursor returns before the message box opens, because the box waits for the user
    // and the counting is over by then.
    SetBusyCursor(false);
    uiServices().messageBox(this,
                            QStringLiteral("The document contains ") + QString::number(n) + what,
                            caption, UiServices::Ok, UiServices::NoIcon);
}

void TfrmMain::toolsSortClick()
{
    Editor *editor = ActiveEditor();
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = DocumentLines(editor, &endsWithLineBreak, &lineBreaks);
    // An empty document has nothing to sort, and leaving here means its text is not replaced by an
    // equally empty one.
    if (editor->length() == 0)
        return;
    QList<qsizetype> origins;
    // The default locale decides the order, so the same document can sort differently under
    // another language. For "pear" and "Apple" the result is "Apple", "pear" with origins 1 and 0,
    // which lets each line be matched with the break it had.
    const QStringList sorted = SortLines(lines, QLocale(), &origins);
    ReplaceDocumentLines(editor, sorted, origins, lineBreaks, endsWithLineBreak);
}

void TfrmMain::programmingWebReadyCodeClick()
{
    Editor *editor = ActiveEditor();
    SetBusyCursor(true);
    bool endsWithLineBreak = false;
    QStringList lineBreaks;
    const QStringList lines = DocumentLines(editor, &endsWithLineBreak, &lineBreaks);
    // "<pre>" and "</pre>" are added around the document's own lines.
    QList<qsizetype> origins;
    // MakeWebReadyCode gives back two lines more than it gets, and origins must have an entry for
    // each. A document of two lines yields -1, 0, 1, -1, beside "<pre>", the two escaped lines and
    // "</pre>".
    origins.reserve(lines.size() + 2);
    origins.append(-1);
    for (qsizetype i = 0; i < lines.size(); ++i)
        origins.append(i);
    origins.append(-1);
    // The list above was written without looking at the result, so it holds only while
    // MakeWebReadyCode keeps one output line per input line, in the same order, between its two
    // added ones.
    ReplaceDocumentLines(editor, MakeWebReadyCode(lines), origins, lineBreaks, endsWithLineBreak);
    SetBusyCursor(false);
}

void TfrmMain::programmingHTMLSkeletonClick()
{
    Editor *editor = ActiveEditor();
    // Typed in where the selection begins; what was selected follows it.
    editor->setSelection(editor->selectionStart(), 0);
    // The selection is empty by now, so replacing it inserts without deleting anything. The frame
    // is built with the document's own line break, so inserting it does not mix styles.
    editor->replaceSelection(HtmlSkeletonText(LineBreakText(editor->lineBreakStyle())));
}

// The common end of the six date and time commands. The clock is read once, so in a combined style
// the date and the time belong to the same moment, even around midnight. Emptying the selection
// first keeps selected text from being overwritten.
void TfrmMain::InsertDateTimeText(DateTimeStyle style)
{
    const QString text = DateTimeText(style, QDateTime::currentDateTime());
    Editor *editor = ActiveEditor();
    editor->setSelection(editor->selectionStart(), 0);
    editor->replaceSelection(text);
}

// This and insertTimeClick give the short style although their names do not say so; the long ones
// have handlers of their own. All six take no arguments, which lets the menu table hold them as
// one type of member pointer.
void TfrmMain::insertDateClick()
{
    InsertDateTimeText(DateTimeStyle::ShortDate);
}

void TfrmMain::dateLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongDate);
}

void TfrmMain::insertTimeClick()
{
    InsertDateTimeText(DateTimeStyle::ShortTime);
}

void TfrmMain::timeLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongTime);
}

void TfrmMain::dateandtimeShortClick()
{
    InsertDateTimeText(DateTimeStyle::ShortDateAndTime);
}

void TfrmMain::dateandtimeLongClick()
{
    InsertDateTimeText(DateTimeStyle::LongDateAndTime);
}

// Opens the popup built in CreateToolMenus, so that has to have run first. The chosen entry then
// calls its handler through its own action.
void TfrmMain::btnDateAndTimeClick()
{
    PopupAtRightEdge(PopupMenuDateAndTime, btnDateAndTime);
}

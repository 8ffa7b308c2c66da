#pragma once

#include <QObject>
#include <QStringList>

#include <string_view>

enum class DateTimeStyle;
class Document;
class MainWindowLink;
class QAction;
class QMenu;
class QMenuBar;

// The Tools, Programming and Insert menus and their commands: the text tools
// applied to the active document, each a thin step around a function of this
// folder that knows nothing of editors.
class TextToolCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the three menus to `menuBar` and builds the date/time popup.
    TextToolCommands(MainWindowLink &main, QMenuBar *menuBar);

    void toolsCleanupClick();
    void wordcount5LettersClick();
    void wordcountEachWordClick();
    void toolsSortClick();
    void programmingLinesOfCodeClick();
    void programmingHTMLSkeletonClick();
    void programmingWebReadyCodeClick();
    void insertDateClick();
    void dateLongClick();
    void insertTimeClick();
    void timeLongClick();
    void dateandtimeShortClick();
    void dateandtimeLongClick();
    // Formats the current date and time and types it in where the selection
    // begins.
    void InsertDateTimeText(DateTimeStyle style);

    QMenu *tools;
    QAction *toolsCleanup;
    QMenu *toolsWordCount;
    QAction *wordcount5Letters;
    QAction *wordcountEachWord;
    QAction *toolsSort;
    QMenu *programming;
    QAction *programmingLinesOfCode;
    QAction *programmingHTMLSkeleton;
    QAction *programmingWebReadyCode;
    QMenu *insert;
    QMenu *insertDate;
    QAction *dateShort;
    QAction *dateLong;
    QMenu *insertTime;
    QAction *timeShort;
    QAction *timeLong;
    QMenu *insertDateAndTime;
    QAction *dateandtimeShort;
    QAction *dateandtimeLong;
    // The toolbar button's popup: the same three submenus again.
    QMenu *PopupMenuDateAndTime;
    QMenu *Date;
    QAction *Short1;
    QAction *Long1;
    QMenu *Time;
    QAction *Short2;
    QAction *Long2;
    QMenu *DateAndTime;
    QAction *Short3;
    QAction *Long3;

private:
    using Handler = void (TextToolCommands::*)();
    // The document's real lines (never the wrapped screen lines) and the text
    // put back from rewritten lines, in the document's own line-break style.
    static QStringList documentLines(const Document *document, bool *endsWithLineBreak,
                                     QStringList *lineBreaks);
    static void replaceDocumentLines(Document *document, const QStringList &lines,
                                     const QList<qsizetype> &origins, const QStringList &lineBreaks,
                                     bool endWithLineBreak);
    // Counts the active document's text with `count` and reports
    // "The document contains N" + `what` under `caption`.
    void showCount(qint64 (*count)(std::string_view), const QString &what, const QString &caption);

    MainWindowLink &m_main;
};

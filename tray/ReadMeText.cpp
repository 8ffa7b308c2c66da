/*
 * Builds the read-me text from a table of questions and answers. readMeLines() takes the table
 * from sections() once and walks it twice, first for the numbered contents list and then for the
 * full sections; readMeText() joins the result into one string. Numbers and underlines are worked
 * out from the table, so neither is written into the text itself.
 */
#include "tray/ReadMeText.h"

#include "shared/AppInfo.h"

namespace {

// One question with its answer. The question carries no number, since that comes from its place in
// the table.
struct Section
{
    QString question;
    // One entry for each line, broken by hand; an empty string gives a blank line. An entry must
    // not contain a line break itself, or the joined text would have more lines than the list.
    QStringList answer;
};

// The order here is the order in the read-me. A question inserted before the second one makes "2.
// Does Vellumnote work with Windows XP?" number 3 in both the contents and its heading, with no
// other edit. A long bullet goes on in the next entry, indented by four spaces to stand under its
// text.
QList<Section> sections()
{
    return {
        {QStringLiteral("What can Vellumnote do?"),
         {
             QStringLiteral("Vellumnote is a plain-text editor that keeps every open file on"),
             QStringLiteral("a tab of its own. Around the editing it offers a set of tools"),
             QStringLiteral("for everyday writing and for small programs and web pages."),
             QString(),
             QStringLiteral("New in this version:"),
             QString(),
             QStringLiteral("  * MinLock: hides Vellumnote in the notification area behind a"),
             QStringLiteral("    password of your choice (Options, MinLock Password)."),
             QStringLiteral("  * A Reopen list of the last ten files."),
             QStringLiteral("  * Date and time insertion in six styles."),
             QStringLiteral("  * Go To Line, with line numbers as the window shows them."),
             QStringLiteral("  * The window, font, colours and folders are remembered."),
             QString(),
             QStringLiteral("Other features:"),
             QString(),
             QStringLiteral("  * Any number of files open at once, one tab each."),
             QStringLiteral("  * Find and Replace, with case and whole-word options."),
             QStringLiteral("  * E-mail cleanup: strips the quote marks, header lines and"),
             QStringLiteral("    noise from forwarded mail."),
             QStringLiteral("  * Word counts, and a count of the lines of program code."),
             QStringLiteral("  * An alphabetical sort of the lines."),
             QStringLiteral("  * An HTML skeleton for a new web page."),
             QStringLiteral("  * Program text made ready to paste into a web page."),
             QStringLiteral("  * Printing in a text colour of your choice."),
             QStringLiteral("  * Minimises to the notification area instead of the taskbar."),
         }},
        {QStringLiteral("Does Vellumnote work with Windows XP?"),
         {
             QStringLiteral("Yes. Vellumnote runs on Windows XP as it does on Windows 95, 98,"),
             QStringLiteral("ME, NT and 2000. It needs no extra libraries and changes nothing"),
             QStringLiteral("in your system apart from its settings file and the link that"),
             QStringLiteral("opens text files with it."),
         }},
        {QStringLiteral("Is Vellumnote free?"),
         {
             QStringLiteral("Yes. Vellumnote costs nothing, has no time limit and shows no"),
             QStringLiteral("advertising. Every feature works from the first start."),
         }},
        {QStringLiteral("Where can I find updates?"),
         {
             QStringLiteral("New versions are announced on the Vellumnote web site,"),
             QStringLiteral("www.vellumnote.example, together with a list of what changed."),
             QStringLiteral("Installing a new version over the old one keeps your settings."),
         }},
        {QStringLiteral("How can I contact the author?"),
         {
             QStringLiteral("Write to author@vellumnote.example with questions and bug"),
             QStringLiteral("reports, and to suggestions@vellumnote.example with ideas for"),
             QStringLiteral("later versions. Every letter is read, though an answer may take"),
             QStringLiteral("a few days."),
         }},
        {QStringLiteral("May I give Vellumnote to others?"),
         {
             QStringLiteral("Please do. You may copy Vellumnote and give it to anyone, free"),
             QStringLiteral("of charge, as long as it is passed on whole and unchanged, with"),
             QStringLiteral("this read-me. It may not be sold, nor bundled with anything that"),
             QStringLiteral("is sold. A short e-mail saying where it went is welcome."),
         }},
        {QStringLiteral("Who helped make Vellumnote?"),
         {
             QStringLiteral("Thanks go to everyone who tried the early versions, reported what"),
             QStringLiteral("went wrong and wrote in with ideas. Most of what is new in this"),
             QStringLiteral("version began as one of those letters."),
         }},
    };
}

// One "~" for each UTF-16 unit, which matches the heading's width only in a fixed-pitch font and
// while each character is a single unit, as in the present questions. "Contents" gets 8.
QString underline(const QString &heading)
{
    return QString(heading.size(), QLatin1Char('~'));
}

} // namespace

QStringList readMeLines()
{
    const QList<Section> all = sections();
    QStringList lines;
    lines << AppInfo::ApplicationTitle + QStringLiteral(" ReadMe")
          << QStringLiteral("Copyright (C) 2001-2004 The Vellumnote Authors") << QString();

    const QString contents = QStringLiteral("Contents");
    lines << contents << underline(contents) << QString();
    // The number is filled in first and the question last, so a percent sign within a question
    // would not be taken for a place marker.
    for (qsizetype i = 0; i < all.size(); ++i)
        lines << QStringLiteral("%1. %2").arg(i + 1).arg(all.at(i).question);

    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString heading = QStringLiteral("%1. %2").arg(i + 1).arg(all.at(i).question);
        // The underline is measured on the numbered heading, not on the bare question: "1. What
        // can Vellumnote do?" has 26 characters and gets 26 marks.
        lines << QString() << QString() << heading << underline(heading) << QString();
        // Appending a list adds its entries one by one, so each answer line stays a line of its
        // own.
        lines << all.at(i).answer;
    }

    // Blank room under the last answer, so it can be scrolled up into the
    // middle of the memo.
    for (int i = 0; i < 11; ++i)
        lines << QStringLiteral(" ");
    return lines;
}

QString readMeText()
{
    // Breaks go between entries only, so the text ends with the single space of the last filler
    // line.
    return readMeLines().join(QLatin1Char('\n'));
}

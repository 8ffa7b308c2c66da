#include "texttools/EmailCleanup.h"

#include "texttools/FreshMemory.h"

#include <QLatin1String>
#include <QLocale>

namespace {

bool isTrimmable(QChar c)
{
    return c.unicode() <= 32;
}

// Removes all leading and trailing characters with codes 0 to 32. Unlike
// QString::trimmed it also drops control characters and keeps Unicode spaces
// such as the no-break space, which are text the user typed.
QString trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmable(text.at(first)))
        ++first;
    while (last > first && isTrimmable(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

bool containsAny(const QString &upper, std::initializer_list<QLatin1String> keywords)
{
    for (const QLatin1String &keyword : keywords) {
        if (upper.contains(keyword))
            return true;
    }
    return false;
}

bool BeginsWithAny(const QString &trimmedUpper, std::initializer_list<QLatin1String> keywords)
{
    for (const QLatin1String &keyword : keywords) {
        if (trimmedUpper.startsWith(keyword))
            return true;
    }
    return false;
}

// The line at `index`, or the empty string beyond the end: the last line's
// "next line" reads as empty, hence blank.
const QString &lineOrEmpty(const QStringList &lines, qsizetype index)
{
    static const QString empty;
    return index < lines.size() ? lines.at(index) : empty;
}

// The line upper-cased by the user's locale. Most mail is plain ASCII, and
// there every locale but Turkish and Azerbaijani (dotted and dotless i) upper-cases
// letter by letter, so that case skips the locale's full case mapping.
QString upperCased(const QString &line)
{
    const QLocale locale;
    const QLocale::Language language = locale.language();
    const bool plainAscii = language != QLocale::Turkish && language != QLocale::Azerbaijani;
    if (plainAscii) {
        bool ascii = true;
        for (const QChar c : line) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            QString upper(line.size(), Qt::Uninitialized);
            QChar *out = upper.data();
            for (const QChar c : line) {
                const char16_t u = c.unicode();
                *out++ = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
            }
            return upper;
        }
    }
    return locale.toUpper(line);
}

} // namespace

// Both sweeps delete line i and then look at the line that moved up into
// index i, whose successor is the line after it in the sweep's input: nothing
// beyond the current index has been deleted yet. So whether a line goes
// depends only on it and its successor in the input, and each sweep is a
// single filtering pass instead of deletions in the middle of a list. The
// two passes and the rewriting run as one, a line or two behind each other,
// so no list of the whole text is made in between.
QStringList CleanupEmailText(const QStringList &lines, bool *changed, QList<qsizetype> *origins)
{
    bool rewritten = false;
    // Spaces collapsed and quote marks stripped.
    const auto unquote = [&](const QString &line) {
        QString collapsed = CollapseSpaceRuns(line);
        bool removed = false;
        QString stripped = StripQuoteMarks(collapsed, removed);
        if (removed || collapsed.size() != line.size())
            rewritten = true;
        return removed ? stripped : collapsed;
    };

    QStringList result;
    result.reserve(lines.size());
    const FreshMemory mapped(result.constData(), std::size_t(result.capacity()) * sizeof(QString));
    if (origins) {
        origins->clear();
        origins->reserve(lines.size());
    }
    // The noise sweep keeps a line; the blank-line sweep decides on the line
    // it kept before, now that it knows that line's successor.
    QString waiting;
    qsizetype waitingFrom = -1;
    const auto keep = [&](const QString &line, qsizetype from) {
        if (waitingFrom >= 0 && !(IsBlankLine(waiting) && IsBlankLine(line))) {
            result.append(waiting);
            if (origins)
                origins->append(waitingFrom);
        }
        waiting = line;
        waitingFrom = from;
    };

    QString current = lines.isEmpty() ? QString() : unquote(lines.constFirst());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString next = i + 1 < lines.size() ? unquote(lines.at(i + 1)) : QString();
        if (!IsRemovableLine(current, next))
            keep(current, i);
        current = std::move(next);
    }
    // After the last kept line comes the end, which reads as blank.
    if (waitingFrom >= 0 && !IsBlankLine(waiting)) {
        result.append(waiting);
        if (origins)
            origins->append(waitingFrom);
    }
    // The sweeps only delete, so a change of count is exactly a change there.
    if (changed)
        *changed = rewritten || result.size() != lines.size();
    return result;
}

QString CollapseSpaceRuns(const QString &text)
{
    if (!text.contains(QLatin1String("  ")))
        return text;
    QString result;
    result.reserve(text.size());
    bool afterSpace = false;
    for (QChar c : text) {
        const bool isSpace = c == QLatin1Char(' ');
        if (!(isSpace && afterSpace))
            result.append(c);
        afterSpace = isSpace;
    }
    return result;
}

QString StripQuoteMarks(const QString &line, bool &removed)
{
    qsizetype count = 0;
    while (count < line.size() &&
           (line.at(count) == QLatin1Char('>') || line.at(count) == QLatin1Char(' ')))
        ++count;
    removed = count > 0;
    return removed ? line.mid(count) : line;
}

qsizetype CountChar(QChar c, const QString &text)
{
    return text.count(c);
}

bool IsRemovableLine(const QString &line, const QString &next)
{
    // Address lines: signatures, "From:" continuations, quoted senders.
    if (CountChar(QLatin1Char('@'), line) >= 1)
        return true;

    const QString upper = upperCased(line);

    // Header fields; trimmed first so that a tab-indented header still counts.
    if (BeginsWithAny(trim(upper),
                      {QLatin1String("SUBJECT:"), QLatin1String("DATE:"), QLatin1String("FROM:"),
                       QLatin1String("TO:"), QLatin1String("SENT:")}))
        return true;

    // Forward banners such as "----- Original Message -----".
    if (upper.contains(QLatin1String("ORIGINAL")) && upper.contains(QLatin1String("MESSAGE")) &&
        containsAny(upper, {QLatin1String("FOLLOWS"), QLatin1String("--")}))
        return true;

    if (IsBlankLine(line) && IsBlankLine(next))
        return true;

    if (containsAny(upper, {QLatin1String("RECEIVED"), QLatin1String("WWW."), QLatin1String("HTTP"),
                            QLatin1String("___"), QLatin1String("---"), QLatin1String("CONTENT"),
                            QLatin1String("MESSAGE ATTACHED")}))
        return true;

    // Mail-service trailers: message ids, MIME parts, "get your free e-mail".
    // The "ID" test matches inside words too ("DID", "VALID", "IDEA").
    return containsAny(upper, {QLatin1String("ID"), QLatin1String("MIME")}) ||
           (containsAny(upper, {QLatin1String("GET"), QLatin1String("FREE")}) &&
            containsAny(upper, {QLatin1String("EMAIL"), QLatin1String("E-MAIL")}));
}

QStringList CollapseBlankLines(const QStringList &lines)
{
    QStringList result;
    result.reserve(lines.size());
    for (qsizetype j = 0; j < lines.size(); ++j) {
        if (!(IsBlankLine(lines.at(j)) && IsBlankLine(lineOrEmpty(lines, j + 1))))
            result.append(lines.at(j));
    }
    return result;
}

bool IsBlankLine(const QString &line)
{
    for (QChar c : line) {
        if (!isTrimmable(c))
            return false;
    }
    return true;
}

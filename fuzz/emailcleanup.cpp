// The e-mail cleanup on any lines. Besides surviving, its result must have the shape it promises
// (no space runs, no leading quote marks, no '@', no neighbouring or trailing blank lines), keep
// only lines it was given (each collapsed and unquoted), in their order, report a change exactly
// when there is one, and leave its own result alone when run on it a second time.

#include "FuzzFiles.h"

#include "texttools/EmailCleanup.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace {

bool isBlank(const QString &line)
{
    for (const QChar c : line) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

QString unquoted(const QString &line)
{
    QString collapsed = line;
    while (collapsed.contains(QStringLiteral("  ")))
        collapsed.replace(QStringLiteral("  "), QStringLiteral(" "));
    qsizetype marks = 0;
    while (marks < collapsed.size() && (collapsed.at(marks) == u'>' || collapsed.at(marks) == u' '))
        ++marks;
    return collapsed.mid(marks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines =
        FuzzLinesOf(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));

    bool changed = false;
    const QStringList result = CleanupEmailText(lines, &changed);
    VN_FUZZ_CHECK(changed == (result != lines));
    VN_FUZZ_CHECK(result.size() <= lines.size());

    for (qsizetype i = 0; i < result.size(); ++i) {
        const QString &line = result.at(i);
        VN_FUZZ_CHECK(!line.contains(QStringLiteral("  ")));
        VN_FUZZ_CHECK(!line.startsWith(u'>') && !line.startsWith(u' '));
        VN_FUZZ_CHECK(!line.contains(u'@'));
        if (isBlank(line)) {
            VN_FUZZ_CHECK(i + 1 < result.size());
            VN_FUZZ_CHECK(!isBlank(result.at(i + 1)));
        }
    }

    // Nothing is made up: the result is the input's lines, unquoted, some of them left out.
    qsizetype next = 0;
    for (const QString &line : result) {
        while (next < lines.size() && unquoted(lines.at(next)) != line)
            ++next;
        VN_FUZZ_CHECK(next < lines.size());
        ++next;
    }

    bool changedAgain = true;
    const QStringList again = CleanupEmailText(result, &changedAgain);
    VN_FUZZ_CHECK(!changedAgain);
    VN_FUZZ_CHECK(again == result);
    return 0;
}

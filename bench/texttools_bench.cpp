// Times the text tools in memory, as the commands run them on a document:
//   - the two word counts and the lines-of-code count on the whole file;
//   - Sort Alphabetically on the file's first 1,000,000 lines (splitting the
//     text into lines, sorting, joining them again);
//   - the e-mail cleanup and web-ready code on 1,000,000 and 2,000,000 lines.
// Writes the 1,000,000 lines to SORTINPUT so the script can time `sort -f`
// on the very same lines. Prints "name seconds" lines, best of `runs`.
//
//   vn_bench_texttools FILE SORTINPUT [runs] [only]
//
// `only` is "counts", "sort" or "rewrite" to time one group alone.

#include "texttools/EmailCleanup.h"
#include "texttools/LineList.h"
#include "texttools/TextCounts.h"
#include "texttools/TextTransforms.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

volatile qint64 sink = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vn_bench_texttools FILE SORTINPUT [runs]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string_view only = argc > 4 ? argv[4] : "";
    const auto wanted = [only](std::string_view group) { return only.empty() || only == group; };
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), size_t(bytes.size()));

    if (wanted("counts")) {
        std::printf("count5 %.6f\n", bestOf(runs, [&] { sink = CountFiveCharWords(text); }));
        std::printf("countwords %.6f\n", bestOf(runs, [&] { sink = CountIndividualWords(text); }));
        std::printf("countcode %.6f\n", bestOf(runs, [&] { sink = CountLinesOfCode(text); }));
        std::fflush(stdout);
    }

    // Two million distinct lines (the file's and, again, copies of its first
    // half million), and the first million of them: the smaller run works on
    // a part of the very same strings.
    QStringList twoMillion = splitIntoLines(QString::fromUtf8(bytes));
    for (qsizetype i = 0; twoMillion.size() < 2000000; ++i)
        twoMillion.append(QString(twoMillion.at(i).constData(), twoMillion.at(i).size()));
    twoMillion.resize(2000000);
    const QStringList million = twoMillion.mid(0, 1000000);
    {
        QFile sortInput(QString::fromLocal8Bit(argv[2]));
        if (!sortInput.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        sortInput.write(joinLines(million, u"\n", true).toUtf8());
    }
    const QString millionText = joinLines(million, u"\n", true);
    if (wanted("sort"))
        std::printf("sort1m %.6f\n", bestOf(runs, [&] {
                        bool trailing = false;
                        const QStringList sorted =
                            SortLines(splitIntoLines(millionText, &trailing));
                        sink = joinLines(sorted, u"\n", trailing).size();
                    }));
    std::fflush(stdout);
    if (!wanted("rewrite"))
        return 0;
    // The two sizes take turns, run by run, so that a burst of load on the
    // machine does not land on one of them alone.
    const auto turns = [runs](const std::function<void(const QStringList &)> &tool,
                              const QStringList &small, const QStringList &large) {
        double bestSmall = 1e30, bestLarge = 1e30;
        for (int run = 0; run < runs; ++run) {
            bestSmall = std::min(bestSmall, bestOf(1, [&] { tool(small); }));
            bestLarge = std::min(bestLarge, bestOf(1, [&] { tool(large); }));
        }
        return std::pair(bestSmall, bestLarge);
    };
    const auto cleanup =
        turns([](const QStringList &l) { sink = CleanupEmailText(l).size(); }, million, twoMillion);
    std::printf("cleanup1m %.6f\ncleanup2m %.6f\n", cleanup.first, cleanup.second);
    const auto webReady =
        turns([](const QStringList &l) { sink = MakeWebReadyCode(l).size(); }, million, twoMillion);
    std::printf("webready1m %.6f\nwebready2m %.6f\n", webReady.first, webReady.second);
    return 0;
}

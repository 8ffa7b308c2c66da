// Replace All on large texts, timed in-process, for bench/replaceall.sh to set against sed.
//
//   replaceall_bench <runs> <file>:<bytes>:<matches> ...
//
// For each argument, writes a text of exactly <bytes> bytes to <file>: lines of words ending in
// CR LF, among them exactly <matches> occurrences of "alpha", each a whole word, and no other
// text that "alpha" could match in any case. The text depends only on the two numbers. Then
// times replaceAll of "alpha" by "beta" (case ignored, not whole words, from the top) on each
// text in memory, best of <runs>, the sizes taking turns so that a burst of load on the machine
// does not fall on one size alone; and once more with reading the file first and writing the
// result to /dev/null, the way sed works. Writes each result to <file>.out so that the script
// can check it against sed's, and prints one line per text:
//
//   <file> <bytes> <matches> <seconds in memory> <seconds with the file>

#include "editing/FindReplace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Greek letter names and filler words, none of which holds "alpha" in any case.
constexpr std::string_view kWords[] = {
    "beta",    "gamma", "delta", "epsilon", "zeta",      "eta",   "theta", "iota",  "kappa",
    "lambda",  "mu",    "nu",    "xi",      "omicron",   "pi",    "rho",   "sigma", "tau",
    "upsilon", "phi",   "chi",   "psi",     "omega",     "lorem", "ipsum", "dolor", "sit",
    "amet",    "Alp",   "ALPS",  "alp-ha",  "a.l.p.h.a", "HA",    "lph"};

constexpr std::string_view kNeedle = "alpha";
constexpr std::size_t kLineWidth = 72;

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "replaceall_bench: %s\n", message.c_str());
    std::exit(2);
}

std::string generate(std::size_t bytes, std::size_t matches)
{
    std::string text;
    text.reserve(bytes);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    const auto nextRandom = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::size_t placed = 0;
    std::size_t lineLength = 0;
    // Leave room at the end for the last matches and a line break.
    const std::size_t body = bytes > 64 ? bytes - 64 : 0;
    while (text.size() < body) {
        // Keep the matches spread evenly: place one whenever fewer have been placed than the
        // share of the text written so far asks for.
        const bool due = placed < matches &&
                         double(placed) * double(bytes) <= double(text.size()) * double(matches);
        const std::string_view word = due ? kNeedle : kWords[nextRandom() % std::size(kWords)];
        if (lineLength > 0) {
            if (lineLength + 1 + word.size() > kLineWidth) {
                text += "\r\n";
                lineLength = 0;
            } else {
                text += ' ';
                ++lineLength;
            }
        }
        text += word;
        lineLength += word.size();
        placed += due;
    }
    while (placed < matches) {
        text += ' ';
        text += kNeedle;
        ++placed;
    }
    if (text.size() + 2 > bytes)
        fail("too many matches for the size");
    text.append(bytes - text.size() - 2, ' ');
    text += "\r\n";

    std::size_t counted = 0;
    for (std::size_t at = text.find(kNeedle); at != std::string::npos;
         at = text.find(kNeedle, at + 1))
        ++counted;
    if (text.size() != bytes || counted != matches)
        fail("generated " + std::to_string(text.size()) + " bytes with " + std::to_string(counted) +
             " matches");
    return text;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    in.seekg(0, std::ios::end);
    std::string data(std::size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), std::streamsize(data.size()));
    return data;
}

void writeFile(const std::string &path, std::string_view data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    if (!out.flush())
        fail("cannot write " + path);
}

struct Case
{
    std::string path;
    std::size_t bytes = 0;
    std::size_t matches = 0;
    std::string text;
    double best = 1e9;
    double bestWithFile = 1e9;
};

Case parseCase(const std::string &argument)
{
    const std::size_t second = argument.rfind(':');
    const std::size_t first =
        second == std::string::npos ? second : argument.rfind(':', second - 1);
    if (first == std::string::npos || first == 0)
        fail("expected <file>:<bytes>:<matches>, got " + argument);
    Case c;
    c.path = argument.substr(0, first);
    c.bytes = std::strtoull(argument.c_str() + first + 1, nullptr, 10);
    c.matches = std::strtoull(argument.c_str() + second + 1, nullptr, 10);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        fail("usage: replaceall_bench <runs> <file>:<bytes>:<matches> ...");
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<Case> cases;
    for (int i = 2; i < argc; ++i)
        cases.push_back(parseCase(argv[i]));

    for (Case &c : cases) {
        c.text = generate(c.bytes, c.matches);
        writeFile(c.path, c.text);
    }

    SearchOptions options; // case ignored, not whole words: the dialog's defaults
    for (int run = 0; run < runs; ++run) {
        for (Case &c : cases) {
            const auto started = std::chrono::steady_clock::now();
            const ReplaceAllResult result = replaceAll(c.text, "alpha", "beta", 0, options);
            c.best = std::min(c.best, seconds(std::chrono::steady_clock::now() - started));
            if (std::size_t(result.replacements) != c.matches)
                fail("replaced " + std::to_string(result.replacements) + " of " +
                     std::to_string(c.matches));
            if (run == 0)
                writeFile(c.path + ".out", result.text);
        }
    }
    for (int run = 0; run < runs; ++run) {
        for (Case &c : cases) {
            const auto started = std::chrono::steady_clock::now();
            const std::string data = readFile(c.path);
            const ReplaceAllResult result = replaceAll(data, "alpha", "beta", 0, options);
            std::FILE *sink = std::fopen("/dev/null", "wb");
            if (!sink ||
                std::fwrite(result.text.data(), 1, result.text.size(), sink) != result.text.size())
                fail("cannot write to /dev/null");
            std::fclose(sink);
            c.bestWithFile =
                std::min(c.bestWithFile, seconds(std::chrono::steady_clock::now() - started));
        }
    }

    for (const Case &c : cases)
        std::printf("%s %zu %zu %.6f %.6f\n", c.path.c_str(), c.bytes, c.matches, c.best,
                    c.bestWithFile);
    return 0;
}

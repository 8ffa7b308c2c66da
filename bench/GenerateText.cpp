// Writes the large text file the open benchmarks load: a given number of bytes
// in about a given number of lines of varied words, mostly ASCII with some
// UTF-8 letters, LF line breaks. The same arguments always give the same bytes.
//
//   vn_bench_generate OUTPUT [BYTES [LINES]]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast and the same on every machine.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t m_state;
};

// clang-format off
constexpr std::string_view AsciiWords[] = {
    "the",      "of",        "and",     "to",       "in",         "is",      "that",
    "for",      "it",        "as",      "with",     "was",        "on",      "be",
    "at",       "by",        "this",    "had",      "not",        "are",     "but",
    "from",     "or",        "have",    "an",       "they",       "which",   "one",
    "you",      "were",      "her",     "all",      "she",        "there",   "would",
    "their",    "we",        "him",     "been",     "has",        "when",    "who",
    "will",     "more",      "no",      "if",       "out",        "so",      "said",
    "editor",   "document",  "window",  "buffer",   "paragraph",  "line",    "wrap",
    "character", "selection", "printer", "settings", "folder",    "keyboard", "cursor",
    "quickly",  "carefully", "nothing", "everything", "somewhere", "because", "although",
    "Monday",   "September", "London",  "Vellumnote", "README",   "TODO",    "FIXME",
    "0x7fff",   "3.14159",   "2024-06-01", "42",    "1,000,000",  "(note)",  "[x]",
    "a+b=c",    "user@example.org", "http://example.org/path?q=1", "C:\\temp\\file.txt",
    "--verbose", "#include", "{",       "}",        "return;",    "//",      "\"quoted\"",
};

// Words with letters outside ASCII, two to four bytes each in UTF-8.
constexpr std::string_view Utf8Words[] = {
    "café", "naïve", "Straße", "Ärger", "señor", "façade", "déjà", "Ωmega", "łódź",
    "привет", "Ελλάδα", "日本語", "€100", "–", "“quoted”", "😀",
};

// clang-format on

constexpr std::string_view Punctuation[] = {",", ".", ";", ":", "!", "?"};

void appendWord(Random &random, std::string &line)
{
    if (random.below(100) < 3)
        line += Utf8Words[random.below(std::size(Utf8Words))];
    else
        line += AsciiWords[random.below(std::size(AsciiWords))];
    if (random.below(10) == 0)
        line += Punctuation[random.below(std::size(Punctuation))];
}

// A line of about `length` bytes, without its line break.
void makeLine(Random &random, std::size_t length, std::string &line)
{
    line.clear();
    if (random.below(8) == 0)
        line += random.below(3) == 0 ? "\t" : "    ";
    while (line.size() < length) {
        if (!line.empty() && line.back() != ' ' && line.back() != '\t')
            line += ' ';
        appendWord(random, line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [BYTES [LINES]]\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::uint64_t totalBytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 104857600;
    const std::uint64_t totalLines = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1500000;
    if (totalBytes < totalLines || totalLines == 0) {
        std::fprintf(stderr, "need at least one byte a line\n");
        return 2;
    }

    const std::string partial = output + ".partial";
    std::FILE *file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        std::perror(partial.c_str());
        return 1;
    }

    Random random(20240601);
    std::string line;
    std::string block;
    block.reserve(1 << 20);
    std::uint64_t written = 0;
    std::uint64_t lines = 0;
    while (written < totalBytes) {
        const std::uint64_t bytesLeft = totalBytes - written;
        const std::uint64_t linesLeft = lines < totalLines ? totalLines - lines : 1;
        // Each line's length is drawn around the average that is still
        // needed, so the file ends close to the wanted number of lines.
        // The mix below averages about 0.77 of `mean`, and a line overshoots
        // its length by part of a word.
        const std::uint64_t average = bytesLeft / linesLeft > 1 ? bytesLeft / linesLeft - 1 : 0;
        const std::uint64_t mean = average > 4 ? (average - 4) * 13 / 10 : 0;
        std::uint64_t length;
        const std::uint64_t kind = random.below(100);
        if (kind < 3)
            length = 0; // empty lines between paragraphs
        else if (kind < 4)
            length = mean * (4 + random.below(12)); // a few long paragraphs for wrapping
        else
            length = mean / 5 + random.below(mean + 1);
        if (bytesLeft <= 160 || length + 1 >= bytesLeft) {
            // The last line: plain ASCII cut to the exact size.
            line.assign(bytesLeft - 1, 'z');
            for (std::size_t k = 5; k < line.size(); k += 6)
                line[k] = ' ';
        } else {
            makeLine(random, length, line);
            if (line.size() + 1 > bytesLeft - 1)
                line.assign(bytesLeft - 2, 'y');
        }
        block += line;
        block += '\n';
        written += line.size() + 1;
        ++lines;
        if (block.size() >= (1 << 20) || written >= totalBytes) {
            if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
                std::perror(partial.c_str());
                std::fclose(file);
                return 1;
            }
            block.clear();
        }
    }
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        return 1;
    }
    std::printf("bytes=%llu\nlines=%llu\n", static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(lines));
    return 0;
}

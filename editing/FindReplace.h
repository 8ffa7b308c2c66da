#pragma once

// The search behind the Find and Replace dialog, and its Replace All loop, on the editor's text as
// it stands in the buffer: UTF-8, positions and lengths in bytes (a CR LF line break counts two).
// Nothing here knows Qt or the editor widget, so the dialog, the tests, the fuzzers and the
// benchmarks all run the very same code on plain strings.
//
// Matching rules, the same for both functions:
//
// - Case: with matchCase the bytes must be equal. Without it, ASCII letters match regardless of
//   case, and so does every other character that has a simple case folding whose UTF-8 form is
//   as long as its own (Latin-1, Latin Extended, Greek, Cyrillic, Armenian, Georgian, Cherokee,
//   full-width Latin and the rest of Unicode's simple foldings), so "É" finds "é" and "Σ" finds
//   "ς". Foldings that change the length in bytes (the long s, the Kelvin and Ångström signs,
//   "ß" against "ss") are left out: a match then always spans exactly as many bytes as the
//   search text, which is what the dialog selects.
// - Bytes that are not part of valid UTF-8 stand for themselves and match only themselves, and a
//   match always begins and ends between characters, never inside one.
// - Whole word: see isWholeWordAt in FindReplace.cpp. In short, a match counts only where its
//   first and last characters are word characters or punctuation and differ in class from the
//   character just outside the match; word characters are ASCII letters and digits, '_' and
//   every character beyond ASCII. The characters around the match are read from the whole text,
//   not only from the searched range.
// - An empty search text is never found, so Replace All cannot run on without end.

#include <cstddef>
#include <string>
#include <string_view>

struct SearchOptions
{
    bool matchCase = false;
    bool wholeWord = false;
};

// The position of the first occurrence of `what` that lies wholly within [start, start + length)
// of `text`, honouring the options; -1 when there is none. A range reaching outside the text is
// cut to the text: a start past the end finds nothing, a negative start searches [0, start +
// length).
std::ptrdiff_t FindTextInRange(std::string_view text, std::string_view what, std::ptrdiff_t start,
                               std::ptrdiff_t length, SearchOptions options);

struct ReplaceAllResult
{
    // The whole text after the replacements.
    std::string text;
    std::ptrdiff_t replacements = 0;
    // In `text`, the position just after the last inserted replacement; -1 when there was none.
    std::ptrdiff_t lastEnd = -1;
};

// Replace All from `start` (cut to the text) to the end: find, replace, and search on just after
// the inserted text, until nothing more is found. A replacement that contains the search text is
// therefore never searched again, and with wholeWord a match right after a replacement is judged
// by the replaced text in front of it. Text before `start` is left as it is.
// One pass over the text: the pattern is prepared once and the result is built by appending.
ReplaceAllResult replaceAll(std::string_view text, std::string_view what, std::string_view with,
                            std::ptrdiff_t start, SearchOptions options);

// How many replacements replaceAll makes, without making them.
std::ptrdiff_t countReplacements(std::string_view text, std::string_view what,
                                 std::string_view with, std::ptrdiff_t start,
                                 SearchOptions options);

// Replace All a stretch at a time, for a text being rewritten in place, which then never needs
// to be held twice. `rest` is the text from the place the work has reached to its end, as the
// text now stands (unchanged from there on), and `before` up to three bytes in front of that
// place (the start of the text where fewer). The stretch begins at the first match and ends just
// after a match; it takes in the matches that follow as long as its replaced text stays within
// `most` bytes, so where the matches are far apart, the text between stretches is not taken in.
// Replacing each stretch in turn, and going on from just after its new text, gives what
// replaceAll gives.
struct ReplacedStretch
{
    // In `rest`: the first match replaced and the end of the last; -1 when nothing was found.
    std::ptrdiff_t begin = -1;
    std::ptrdiff_t end = -1;
    // rest[begin, end) with its matches replaced.
    std::string text;
    std::ptrdiff_t replacements = 0;
    // A match after the stretch was found, so another stretch follows.
    bool more = false;
};

ReplacedStretch replaceStretch(std::string_view rest, std::string_view before,
                               std::string_view what, std::string_view with, SearchOptions options,
                               std::size_t most);

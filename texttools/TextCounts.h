#pragma once

#include <QtGlobal>
#include <string_view>

// The three read-only counts of the Tools and Programming menus. They take the
// editor's UTF-8 buffer as it stands (Editor::utf8(), no copy) and make one
// pass over it, so that they stay quick on files of a hundred megabytes.
//
// "Trim" below removes all leading and trailing characters with codes 0 to 32.

// Words at five characters a word: the text with every CR, LF and tab deleted
// (so the words on both sides of a line break join), trimmed, with every run of
// spaces collapsed to one; its length in characters divided by 5, rounded down.
//
// A character is one character as the user sees it on screen (a grapheme
// cluster): "é" counts one whether it is stored precomposed or as "e" plus a
// combining accent, and so does an emoji sequence. Plain ASCII text is
// counted byte by byte without decoding. Malformed UTF-8 counts one character
// per malformed sequence, as the decoder shows it.
qint64 CountFiveCharWords(std::string_view utf8Text);

// Individual words: the maximal runs of characters other than space, tab, CR
// and LF, within the text trimmed. A run made only of other control
// characters counts as a word when it stands between two words, and not at
// either end, where trimming removes it.
qint64 CountIndividualWords(std::string_view utf8Text);

// Lines of code: the lines of the text (as the editor splits them, at CR LF,
// LF or a lone CR; a line break at the very end does not begin a further
// line) that are neither blank after trimming nor comment lines. These are the
// document's real lines, never the lines as wrapped on screen.
qint64 CountLinesOfCode(std::string_view utf8Text);

// A trimmed line is a comment line when its first two characters are "//".
// Only that form is recognised; a line of code with a trailing "//" comment,
// or a block comment, is code.
bool IsCommentLine(std::string_view trimmedLine);

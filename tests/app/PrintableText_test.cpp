// Text from outside printed safely: control characters escaped, readable UTF-8 kept.
#include <gtest/gtest.h>

#include <string>

#include "app/PrintableText.h"

namespace tess {
namespace {

TEST(PrintableText, EscapesControlsAndKeepsReadableText) {
    struct TCase {
        std::string text;
        std::string shown;
    };
    const TCase cases[] = {
        {"plain --option=1", "plain --option=1"},
        // A terminal title and colour change, and a clear screen.
        {"\x1b]0;owned\x07\x1b[31mred\x1b[2J", "\\x1b]0;owned\\x07\\x1b[31mred\\x1b[2J"},
        {"line\nnext\rback\ttab\b", "line\\x0anext\\x0dback\\x09tab\\x08"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // C1 controls: CSI (U+009B) as UTF-8, and a bare 0x9b byte (CSI on 8-bit terminals).
        {"\xc2\x9b" "31m", "\\u009b31m"},
        {"\x9b" "31m", "\\x9b31m"},
        {"\xc2\x85", "\\u0085"},
        // Valid UTF-8 stays readable.
        {"B\xc3\xbchne", "B\xc3\xbchne"},
        {"\xe8\x88\x9e\xe5\x8f\xb0", "\xe8\x88\x9e\xe5\x8f\xb0"},
        {"\xf0\x9f\x8e\xad", "\xf0\x9f\x8e\xad"},
        {"\xc2\xa0nbsp \xe2\x82\xac", "\xc2\xa0nbsp \xe2\x82\xac"},
        // Not UTF-8: a Latin-1 byte, an overlong slash, a surrogate, a cut sequence.
        {"B\xfchne", "B\\xfchne"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"cut\xe2\x82", "cut\\xe2\\x82"},
        // Line separators and direction overrides reorder or break what is shown.
        {"a\xe2\x80\xa8" "b", "a\\u2028b"},
        {"evil\xe2\x80\xae" "gpj.exe", "evil\\u202egpj.exe"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
        // The backslash itself, so an escape is never ambiguous.
        {"C:\\x1b", "C:\\\\x1b"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
    }
}

TEST(PrintableText, NothingBelowSpaceOrDelLeavesIt) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string shown = PrintableText(all);
    for (unsigned char c : shown) {
        EXPECT_TRUE(c >= 0x20 && c != 0x7f && c < 0x80) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace tess

// DisplayText: valid UTF-8 as it is, every other byte as its Windows-1252 character.
#include "app/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace tess {
namespace {

TEST(DisplayText, BytesThatAreNotUtf8ShowAsWindows1252) {
    struct TCase {
        std::string Bytes;
        std::string Shown;
    };
    const TCase cases[] = {
        {"No Name A", "No Name A"},
        {"B\xc3\xbchne", "B\xc3\xbchne"},                 // UTF-8 already
        {"B\xfchne", "B\xc3\xbchne"},                     // Latin-1 ü
        {"\x80 \x93x\x94 \x85", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d \xe2\x80\xa6"},
        {"a\x81\x8d\x8f\x90\x9dz", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz"},
        {"\xc3", "\xc3\x83"},                             // a lead byte at the end
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                 // an overlong "/"
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xef\xbf\xbd\xe2\x82\xac\xe2\x82\xac"},  // past U+10FFFF
        {std::string("a\0b", 3), "a\xef\xbf\xbd" "b"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DisplayText(c.Bytes), c.Shown) << c.Bytes;
        EXPECT_TRUE(IsValidUtf8(DisplayText(c.Bytes))) << c.Bytes;
    }
    EXPECT_FALSE(IsValidUtf8("B\xfchne"));
    EXPECT_TRUE(IsValidUtf8("\xf0\x9f\x8e\xad"));
}

}  // namespace
}  // namespace tess

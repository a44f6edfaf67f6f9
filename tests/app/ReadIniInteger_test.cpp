// The settings file's integer reading rule, case by case.
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tess {
namespace {

constexpr std::int32_t kFallback = 777;

struct TIntegerCase {
    const char* text;
    std::int32_t expected;
};

const TIntegerCase kIntegerCases[] = {
    // Decimal, with signs and leading blanks.
    {"0", 0},
    {"42", 42},
    {"+42", 42},
    {"-42", -42},
    {"007", 7},
    {"   12", 12},
    {"\t12", 12},
    {" \t -12", -12},
    {"-0", 0},
    // Every hexadecimal prefix, digits in either case.
    {"0x20", 32},
    {"0X20", 32},
    {"x20", 32},
    {"X20", 32},
    {"$20", 32},
    {"$ff", 255},
    {"$FF", 255},
    {"0xAbCd", 0xABCD},
    {"  $10", 16},
    // The sign stands before the prefix, never after it.
    {"-$10", -16},
    {"+$10", 16},
    {"-0x10", -16},
    {"-x10", -16},
    {"$-10", kFallback},
    {"0x-10", kFallback},
    {"- 5", kFallback},
    {"+-5", kFallback},
    {"--5", kFallback},
    // Decimal 32-bit limits on both sides.
    {"2147483647", 2147483647},
    {"2147483648", kFallback},
    {"-2147483648", INT32_MIN},
    {"-2147483649", kFallback},
    {"99999999999999999999999", kFallback},
    {"000000000000000000000001", 1},
    // Hexadecimal: eight significant digits are a 32-bit pattern, nine are too many.
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"0xffffffff", -1},
    {"-$FFFFFFFF", 1},
    {"-$1", -1},
    {"$100000000", kFallback},
    {"$FFFFFFFFF", kFallback},
    {"$00000000FFFFFFFF", -1},
    // Junk and empties give the fallback.
    {"", kFallback},
    {"   ", kFallback},
    {"+", kFallback},
    {"-", kFallback},
    {"$", kFallback},
    {"0x", kFallback},
    {"x", kFallback},
    {"yes", kFallback},
    {"12abc", kFallback},
    {"12 ", kFallback},
    {"1 2", kFallback},
    {"1.5", kFallback},
    {"$1G", kFallback},
    {"0b101", kFallback},
    {"00x10", kFallback},
    {"0x0x10", kFallback},
    {"#10", kFallback},
    {"\xEF\xBC\x91", kFallback},  // a full-width digit one
};

TEST(ReadIniInteger, ReadsEveryFormAndFallsBackOnAnythingElse) {
    for (const TIntegerCase& c : kIntegerCases) {
        EXPECT_EQ(ReadIniInteger(c.text, kFallback), c.expected) << "text: \"" << c.text << "\"";
    }
}

TEST(ReadIniInteger, EmbeddedNulIsJunk) {
    EXPECT_EQ(ReadIniInteger(std::string("12\0" "3", 4), kFallback), kFallback);
}

TEST(ReadIniInteger, FallbackIsReturnedAsGiven) {
    EXPECT_EQ(ReadIniInteger("junk", -5), -5);
    EXPECT_EQ(ReadIniInteger("", INT32_MIN), INT32_MIN);
}

}  // namespace
}  // namespace tess

// Fuzz target: ReadIniInteger on arbitrary bytes, checked against the documented reading rule.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/Settings.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text, long long got, long long want) {
    std::fprintf(stderr, "fuzz_ini_integer: %s (text of %zu bytes): got %lld, want %lld\n", what,
                 text.size(), got, want);
    std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a plain decimal text: leading blanks, an optional sign, then only digits.
// nullopt when the text is not of that shape; a value outside 32 bits gives `fallback`.
std::optional<std::int32_t> PlainDecimal(const std::string& text, std::int32_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    for (std::size_t j = i; j < text.size(); ++j) {
        if (!IsDigit(text[j])) {
            return std::nullopt;
        }
    }
    // Leading zeros do not count towards the range.
    while (i + 1 < text.size() && text[i] == '0') {
        ++i;
    }
    if (text.size() - i > 11) {
        return fallback;
    }
    long long magnitude = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return fallback;
    }
    return static_cast<std::int32_t>(value);
}

std::string Hex8(std::uint32_t bits, const char* prefix) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%08X", prefix, bits);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Two different fallbacks tell a value read from a fallback returned.
    constexpr std::int32_t kFallbackA = 0x5EEDF00D;
    constexpr std::int32_t kFallbackB = -0x0BADCAFE;
    const std::int32_t a = tess::ReadIniInteger(text, kFallbackA);
    const std::int32_t b = tess::ReadIniInteger(text, kFallbackB);
    const bool readValue = a == b;
    if (!readValue && (a != kFallbackA || b != kFallbackB)) {
        Fail("the result depends on the fallback without being it", text, a, b);
    }

    if (const auto want = PlainDecimal(text, kFallbackA)) {
        if (a != *want) {
            Fail("plain decimal read wrongly", text, a, *want);
        }
    }

    if (readValue) {
        // Every value read is written back by the settings file as decimal, and the
        // hexadecimal forms stand for the same 32-bit pattern.
        const std::uint32_t bits = static_cast<std::uint32_t>(a);
        const std::string decimal = std::to_string(a);
        if (tess::ReadIniInteger(decimal, kFallbackB) != a) {
            Fail("decimal text does not read back", decimal, tess::ReadIniInteger(decimal, kFallbackB), a);
        }
        for (const char* prefix : {"$", "0x", "0X", "x", "X", " \t$"}) {
            const std::string hex = Hex8(bits, prefix);
            if (tess::ReadIniInteger(hex, kFallbackB) != a) {
                Fail("hexadecimal text does not read back", hex, tess::ReadIniInteger(hex, kFallbackB), a);
            }
        }
    }
    return 0;
}

// Control characters and stray bytes written as escapes, the rest of the UTF-8 text kept.
#include "app/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace tess {

namespace {

// The digits argument is a minimum width, zero-padded: value 7 with 2 digits gives 07. The buffer
// holds a two-character prefix, eight hex digits and the terminator.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
    out += buffer;
}

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a surrogate, a cut).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& code) {
    // Plain char may be signed, so without the cast a byte such as 0xc3 could turn negative and
    // miss every range below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    std::uint32_t least = 0;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if ((next & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: c3 bc gives 0x03, then 0x03 << 6 | 0x3c = 0xfc.
        code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms fail against least: e0 80 80 decodes to 0, below 0x800.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

bool ReordersOrBreaks(std::uint32_t code) {
    return (code >= 0x80 && code <= 0x9f) || code == 0x2028 || code == 0x2029 ||
           code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0x061c;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == '\\') {
            out += "\\\\";
            ++at;
        } else if (c < 0x20 || c == 0x7f) {
            AppendHex(out, "\\x", c, 2);
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else {
            std::uint32_t code = 0;
            const std::size_t length = Utf8Sequence(text, at, code);
            if (length == 0) {
                // Only the lead byte is consumed, so decoding resumes at the next one: c3 41
                // becomes \xc3 followed by a plain A.
                AppendHex(out, "\\x", c, 2);
                ++at;
            } else {
                if (ReordersOrBreaks(code)) AppendHex(out, "\\u", code, 4);
                else out.append(text.substr(at, length));
                at += length;
            }
        }
    }
    return out;
}

}  // namespace tess

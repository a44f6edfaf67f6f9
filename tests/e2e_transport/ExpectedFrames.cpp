// Universe texts for the end-to-end runs and the frames a host must receive from them.
#include "ExpectedFrames.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace e2e {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument(std::string("not a hexadecimal digit: ") + c);
}

// Copies the channels of `text` into `frame` from `base`, as far as the buffer goes.
void CopyUniverse(Bytes& frame, std::size_t base, const std::string& text) {
    // Odd or non-hexadecimal text is dealt with in ChannelValues. The second bound below cuts an
    // overlong universe: from base 513 at most 1524 - 513 = 1011 channels fit.
    const Bytes values = ChannelValues(text);
    for (std::size_t j = 0; j < values.size() && base + j < frame.size(); ++j) {
        frame[base + j] = values[j];
    }
}

}  // namespace

std::uint8_t ChannelValue(int seed, int channel) {
    // Neighbouring channels differ by 7, or by 20 where a block of eight ends. The channel >> 3
    // term also keeps channels 256 apart different, which 7 * 256 alone would not. Seed 1, channel
    // 9 gives 63 + 31 + 13 = 107.
    return static_cast<std::uint8_t>((channel * 7 + seed * 31 + (channel >> 3) * 13) & 0xFF);
}

std::string UniverseText(int seed, int pairs, bool oddDigit) {
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<std::size_t>(pairs) * 2 + 1);
    for (int j = 0; j < pairs; ++j) {
        // Pairs 1, 4, 7 and so on are lower case, so one text puts both digit forms in front of
        // the reader.
        const char* digits = (j % 3 == 1) ? kLower : kUpper;
        const std::uint8_t v = ChannelValue(seed, j);
        text += digits[v >> 4];
        text += digits[v & 0x0F];
    }
    if (oddDigit) text += 'E';
    return text;
}

std::string WithPair(std::string text, int pair, const std::string& replacement) {
    // The replacement must be two characters, or every later pair shifts. A pair beyond the end of
    // the text makes replace throw std::out_of_range.
    text.replace(static_cast<std::size_t>(pair) * 2, 2, replacement);
    return text;
}

Bytes ChannelValues(const std::string& text) {
    Bytes values(text.size() / 2);
    for (std::size_t j = 0; j < values.size(); ++j) {
        // "3f" becomes 3 * 16 + 15 = 63. A character that is no digit throws in HexDigit, so a
        // malformed text cannot turn into expected values.
        values[j] =
            static_cast<std::uint8_t>(HexDigit(text[2 * j]) * 16 + HexDigit(text[2 * j + 1]));
    }
    return values;
}

Bytes FrameBuffer(int host, int selection, const UniverseTexts& texts) {
    Bytes frame(kFrameBufferBytes, 0);
    const bool hostA = host == 0;
    switch (selection) {
        case kBreakOut:
            // All zero already.
            break;
        case kDmx1Dmx2:
        case kDmx3Dmx4:
        case kDmx5Dmx6:
        case kDmx7Dmx8: {
            const int first = (selection - 1) * 2;  // universe index 0, 2, 4, 6
            // Copied first: a text of more than 512 channels runs into the second universe's
            // place, and the copy below then overwrites it from its own base.
            CopyUniverse(frame, 0, texts[first]);
            // Host A carries its second universe one byte further on.
            CopyUniverse(frame, hostA ? 513 : 512, texts[first + 1]);
            break;
        }
        case kIncMode:
            // Only the first 1024 bytes carry the pattern; the other 500 stay zero.
            for (std::size_t i = 0; i < 1024; ++i) frame[i] = static_cast<std::uint8_t>(i % 256);
            break;
        case kOnOffSet:
            for (std::size_t i = 0; i < 1024; ++i) frame[i] = (i % 2 == 0) ? 0 : 255;
            break;
        default:
            throw std::invalid_argument("selection not modelled: " + std::to_string(selection));
    }
    return frame;
}

Bytes Sealed(const Bytes& frame, std::size_t packetSize) {
    // packetSize must not exceed the frame's size, since the iterator is not checked.
    Bytes sealed(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(packetSize));
    unsigned sum = 0;
    for (std::uint8_t b : sealed) sum += b;
    // The checksum is the low byte of the sum: bytes 200 and 100 add up to 300 and give 44.
    sealed.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    return sealed;
}

std::string FirstDifference(const Bytes& got, const Bytes& expected) {
    char text[160];
    // The shared part is compared first, so a wrong byte is reported even when the lengths differ
    // too; the length is named only when one string is the start of the other.
    const std::size_t common = std::min(got.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (got[i] != expected[i]) {
            std::snprintf(text, sizeof text, "byte %zu is 0x%02X, expected 0x%02X (of %zu bytes)",
                          i, got[i], expected[i], expected.size());
            return text;
        }
    }
    if (got.size() != expected.size()) {
        std::snprintf(text, sizeof text, "%zu bytes, expected %zu", got.size(), expected.size());
        return text;
    }
    return {};
}

}  // namespace e2e

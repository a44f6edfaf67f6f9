// CarryData: each host's frame from a universe pair or a test pattern, host A to D.
#include "input/FrameAssembly.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tess {

namespace {

constexpr std::size_t kChannelBytes = 1024;  // two universes side by side
constexpr std::size_t kSecondUniverseBase = 512;
// Host A's second universe starts one byte later, and its BreakOut clears one byte more.
constexpr std::size_t kHostASecondUniverseBase = 513;
constexpr std::size_t kHostABreakOutBytes = 1025;

enum Selection {
    kBreakOut = 0,
    kDmx1Dmx2 = 1,
    kDmx7Dmx8 = 4,
    kRnd = 5,
    kIncMode = 6,
    kOnOffSet = 7,
};

// Value of each character as a hexadecimal digit, -1 where it is none.
constexpr std::array<signed char, 256> kHexDigit = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<signed char>(c - 'a' + 10);
    return table;
}();

[[noreturn]] void ThrowBadPair(char high, char low) {
    std::string message = "'$";
    message += high;
    message += low;
    message += "' is not a valid integer value";
    throw EConvertError(message);
}

// Pair j of `text` to byte base + j. Pairs that would land past the end of the buffer are
// ignored. Throws at the first pair that is not two hexadecimal digits, after the bytes
// before it have been written.
void CopyUniverse(TFrameBuffer& frame, std::size_t base, const std::string& text) {
    const std::size_t pairs = std::min(text.size() / 2, frame.size() - base);
    const char* chars = text.data();
    std::uint8_t* out = frame.data() + base;
    for (std::size_t j = 0; j < pairs; ++j) {
        const char high = chars[2 * j];
        const char low = chars[2 * j + 1];
        const int h = kHexDigit[static_cast<unsigned char>(high)];
        const int l = kHexDigit[static_cast<unsigned char>(low)];
        if ((h | l) < 0) ThrowBadPair(high, low);
        out[j] = static_cast<std::uint8_t>((h << 4) | l);
    }
}

void FillRandom(TFrameBuffer& frame) {
    // Reseeded at every run from the low 32 bits of the high-resolution counter.
    const auto counter = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937 generator(static_cast<std::uint32_t>(counter));
    std::uniform_int_distribution<int> value(0, 254);
    for (std::size_t i = 0; i < kChannelBytes; ++i)
        frame[i] = static_cast<std::uint8_t>(value(generator));
}

void AssembleHost(TFrameBuffer& frame, bool hostA, int selection, const TUniverseTexts& texts) {
    switch (selection) {
    case kBreakOut:
        std::fill_n(frame.begin(), hostA ? kHostABreakOutBytes : kChannelBytes, 0);
        break;
    case kRnd:
        FillRandom(frame);
        break;
    case kIncMode:
        for (std::size_t i = 0; i < kChannelBytes; ++i) frame[i] = static_cast<std::uint8_t>(i % 256);
        break;
    case kOnOffSet:
        for (std::size_t i = 0; i < kChannelBytes; ++i) frame[i] = (i % 2 == 0) ? 0 : 255;
        break;
    default:
        if (selection >= kDmx1Dmx2 && selection <= kDmx7Dmx8) {
            // Selection k carries universes 2k-1 and 2k, the first copied before the second.
            const std::size_t first = static_cast<std::size_t>(2 * (selection - 1));
            CopyUniverse(frame, 0, texts[first]);
            CopyUniverse(frame, hostA ? kHostASecondUniverseBase : kSecondUniverseBase,
                         texts[first + 1]);
        }
        // Anything else (nothing selected): the frame keeps what it holds.
        break;
    }
}

}  // namespace

int FirstUniverseOf(int selection) {
    return selection >= kDmx1Dmx2 && selection <= kDmx7Dmx8 ? 2 * selection - 1 : 0;
}

void CarryData(TFrameBuffers& frames, const TSelections& selections,
               const TUniverseTexts& texts) {
    for (int host = 0; host < kHostCount; ++host)
        AssembleHost(frames[host], host == 0, selections[host], texts);
}

}  // namespace tess

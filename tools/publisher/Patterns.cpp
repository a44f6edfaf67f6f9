// The universe texts the publisher writes.
#include "publisher/Patterns.h"

#include <fstream>
#include <sstream>

#include "common/ToolArgs.h"

namespace tools {

// Produces the hex texts for the universes, two digits per channel. The pattern functions keep no
// state: the caller's step number alone moves the picture, so equal arguments give equal texts.
// ReadUniverseFile takes the texts from a file instead and checks only the number of lines, not
// what they contain.
std::string HexPair(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string ChaseText(int universe, std::uint64_t step, int channels) {
    static constexpr std::uint8_t kTail[] = {255, 160, 80, 30};
    std::string text;
    text.reserve(static_cast<std::size_t>(channels) * 2);
    // Returns before the remainder below would divide by zero.
    if (channels <= 0) return text;
    const auto count = static_cast<std::uint64_t>(channels);
    // Universe 1 at step 500 with 512 channels has its head at (500 + 64) % 512 = 52.
    const std::uint64_t head = (step + static_cast<std::uint64_t>(universe) * 64) % count;
    for (std::uint64_t i = 0; i < count; ++i) {
        // How far this channel lies behind the head, walking backwards with wrap-around.
        const std::uint64_t behind = (head + count - i) % count;
        // With the head at 1 of 512 channels, channels 1, 0, 511 and 510 get FF, A0, 50 and 1E;
        // the rest get 00.
        text += HexPair(behind < std::size(kTail) ? kTail[behind] : 0);
    }
    return text;
}

std::string RampText(std::uint64_t step, int channels) {
    std::string text;
    text.reserve(static_cast<std::size_t>(channels) * 2);
    for (int i = 0; i < channels; ++i) {
        text += HexPair(static_cast<std::uint8_t>((static_cast<std::uint64_t>(i) + step) & 0xFF));
    }
    return text;
}

std::string FixedText(std::uint8_t value, int channels) {
    std::string text;
    const std::string pair = HexPair(value);
    for (int i = 0; i < channels; ++i) text += pair;
    return text;
}

UniverseTextSet ReadUniverseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("--file: cannot read '" + path + "'");
    std::stringstream content;
    content << in.rdbuf();
    const std::string all = content.str();

    UniverseTextSet texts;
    std::size_t start = 0;
    int line = 0;
    // A final line end adds no further line, but a blank line in between counts and gives its
    // universe an empty text.
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        const bool lastLine = end == std::string::npos;
        if (lastLine) end = all.size();
        // Tested before storing, so a ninth line throws instead of writing past the array.
        if (line == kUniverses) {
            throw UsageError("--file: '" + path + "' has more than " +
                             std::to_string(kUniverses) + " lines");
        }
        std::string text = all.substr(start, end - start);
        // Only a "\r" before a "\n" belongs to the line end; on an unterminated last line it stays
        // in the text.
        if (!lastLine && !text.empty() && text.back() == '\r') text.pop_back();
        texts[static_cast<std::size_t>(line++)] = std::move(text);
        start = end + 1;
    }
    return texts;
}

}  // namespace tools

// Fuzz target: CarryData on any universe texts (any bytes, any length, NULs) and any selections.
//
// Input layout, read front to back (a short input leaves the rest empty):
//   4 bytes      selections for hosts A..D: b < 0xF0 gives (b % 12) - 2, i.e. -2..9;
//                b >= 0xF0 picks one of the extreme values in kExtremeSelections
//   per universe 1..8: a mode byte m and a 16-bit little-endian length L, then
//     m % 4 == 0 raw: the next L bytes as they are
//     m % 4 == 1 hex: the next L bytes, each mapped onto a hexadecimal digit character
//     m % 4 == 2 repeated hex: one byte n, the next n bytes mapped as above, repeated up
//                to L % 8192 characters (texts past the frame's end from short inputs)
//     m % 4 == 3 hex with a NUL: as hex, with one NUL at position (m / 4) % (L + 1)
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "input/FrameAssembly.h"

namespace {

using tess::kHostCount;
using tess::kUniverseCount;

constexpr std::array<int, 16> kExtremeSelections = {
    INT_MIN, INT_MIN + 1, -1000, -256, -9, -3, 8, 10, 11, 16, 255, 256, 1000, 65536,
    INT_MAX - 1, INT_MAX};
constexpr char kHexChars[] = "0123456789abcdefABCDEF";
constexpr int kRandomSelection = 5;  // a fresh random pattern at every call
constexpr std::size_t kMaxRepeatedLength = 8192;

class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    std::uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    std::size_t Length() {
        const std::size_t low = Byte();
        return low | static_cast<std::size_t>(Byte()) << 8;
    }
    // Up to `n` of the bytes left.
    std::string Bytes(std::size_t n) {
        n = std::min(n, FSize - FPos);
        std::string out(reinterpret_cast<const char*>(FData + FPos), n);
        FPos += n;
        return out;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

std::string Hexify(std::string s) {
    for (char& c : s) c = kHexChars[static_cast<unsigned char>(c) % (sizeof kHexChars - 1)];
    return s;
}

// Copied into storage of exactly its own length, so that a read past a heap text's end
// lands in the allocator's red zone.
std::string Exact(const std::string& s) { return std::string(s.data(), s.size()); }

std::string ReadText(TReader& in) {
    const std::uint8_t mode = in.Byte();
    const std::size_t length = in.Length();
    switch (mode % 4) {
    case 0:
        return in.Bytes(length);
    case 1:
        return Hexify(in.Bytes(length));
    case 2: {
        const std::string chunk = Hexify(in.Bytes(in.Byte()));
        if (chunk.empty()) return std::string();
        const std::size_t total = length % kMaxRepeatedLength;
        std::string out;
        out.reserve(total);
        while (out.size() < total) out.append(chunk, 0, std::min(chunk.size(), total - out.size()));
        return Exact(out);
    }
    default: {
        std::string out = Hexify(in.Bytes(length));
        out.insert(static_cast<std::size_t>(mode / 4) % (out.size() + 1), 1, '\0');
        return Exact(out);
    }
    }
}

int Selection(std::uint8_t b) {
    return b < 0xF0 ? static_cast<int>(b % 12) - 2 : kExtremeSelections[b - 0xF0];
}

bool Selects(int selection) { return selection >= 0 && selection < 8; }

bool Same(const tess::TFrameBuffer& a, const tess::TFrameBuffer& b) {
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

[[noreturn]] void Fail(const char* what, int host, int selection) {
    std::fprintf(stderr, "fuzz_frame_assembly: %s (host %c, selection %d)\n", what, 'A' + host,
                 selection);
    std::abort();
}

// Every host's frame starts from its own fill byte, so that a byte written into the
// wrong frame shows.
void Fill(tess::TFrameBuffers& frames) {
    for (int h = 0; h < kHostCount; ++h) frames[h].fill(static_cast<std::uint8_t>(0xA1 + 0x11 * h));
}

// One CarryData call; true when it threw EConvertError (any other exception escapes).
bool Carry(tess::TFrameBuffers& frames, const tess::TSelections& selections,
           const tess::TUniverseTexts& texts) {
    try {
        tess::CarryData(frames, selections, texts);
        return false;
    } catch (const tess::EConvertError& e) {
        if (e.what() == nullptr) std::abort();
        return true;
    }
}

void CheckAll(const tess::TSelections& selections, const tess::TUniverseTexts& texts) {
    // Heap buffers of exactly the frames' size: a write past host D's frame is caught.
    auto start = std::make_unique<tess::TFrameBuffers>();
    Fill(*start);

    // Each host on its own, the others selecting nothing: only its own frame may change.
    std::array<std::unique_ptr<tess::TFrameBuffers>, kHostCount> alone;
    std::array<bool, kHostCount> threw{};
    for (int h = 0; h < kHostCount; ++h) {
        tess::TSelections one{-1, -1, -1, -1};
        one[h] = selections[h];
        alone[h] = std::make_unique<tess::TFrameBuffers>(*start);
        threw[h] = Carry(*alone[h], one, texts);
        for (int other = 0; other < kHostCount; ++other) {
            if (other != h && !Same((*alone[h])[other], (*start)[other])) {
                Fail("another host's frame changed", h, selections[h]);
            }
        }
        if (!Selects(selections[h]) && !Same((*alone[h])[h], (*start)[h])) {
            Fail("frame changed without a selection", h, selections[h]);
        }
        if (threw[h] && !Selects(selections[h])) {
            Fail("conversion error without a selection", h, selections[h]);
        }
    }

    // All four together: host by host, stopping at the first conversion error.
    auto together = std::make_unique<tess::TFrameBuffers>(*start);
    const bool anyThrew = Carry(*together, selections, texts);
    bool stopped = false;
    for (int h = 0; h < kHostCount; ++h) {
        const tess::TFrameBuffer& expected = stopped ? (*start)[h] : (*alone[h])[h];
        // A random pattern differs at every call, unless the host was never reached.
        const bool comparable = stopped || selections[h] != kRandomSelection;
        if (comparable && !Same((*together)[h], expected)) {
            Fail("frame differs from the same host assembled alone", h, selections[h]);
        }
        stopped = stopped || threw[h];
    }
    if (anyThrew != stopped) Fail("conversion error differs from the hosts assembled alone", 0, selections[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReader in(data, size);
    tess::TSelections selections{};
    for (int h = 0; h < kHostCount; ++h) selections[h] = Selection(in.Byte());
    tess::TUniverseTexts texts;
    for (int u = 0; u < kUniverseCount; ++u) texts[u] = Exact(ReadText(in));

    CheckAll(selections, texts);

    // The same texts as the region reader hands them over: cut at the first NUL.
    tess::TUniverseTexts cut;
    bool anyNul = false;
    for (int u = 0; u < kUniverseCount; ++u) {
        const std::size_t nul = texts[u].find('\0');
        anyNul = anyNul || nul != std::string::npos;
        cut[u] = Exact(texts[u].substr(0, nul));
    }
    if (anyNul) CheckAll(selections, cut);
    return 0;
}

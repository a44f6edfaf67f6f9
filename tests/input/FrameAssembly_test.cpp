// Tests of CarryData: selections per host, universe copies, patterns and bad pairs.
#include "input/FrameAssembly.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tess {
namespace {

constexpr std::uint8_t kUntouched = 0x5A;  // what every byte holds before the tick
// A selection for which CarryData leaves the host's frame as it was; the "nothing selected" case
// below expects exactly that of -1.
constexpr int kNone = -1;
// Host indices into the frames and the selections. They must stay 0 to 3 in this order, because
// the trace texts build the host's letter as 'A' + host.
constexpr int A = 0, B = 1, C = 2, D = 3;

// Hex text of `pairs` channels, channel j holding value(j).
std::string Universe(std::size_t pairs, const std::function<int(std::size_t)>& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t j = 0; j < pairs; ++j) {
        // The mask keeps each channel to one byte, so any int gives exactly two digits and channel
        // j stays at text position 2 * j.
        const int v = value(j) & 0xFF;
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

// Distinct contents per universe, so a wrong universe or offset shows.
int ChannelValue(int universe, std::size_t j) { return static_cast<int>((universe * 37 + j) % 256); }
std::string FullUniverse(int universe) {
    // Universe 1 starts at 37, universe 2 at 74 and universe 8 at 296 % 256 = 40; the eight
    // starting values all differ.
    return Universe(512, [universe](std::size_t j) { return ChannelValue(universe, j); });
}

// The frame buffers with guard bytes behind them, all set to kUntouched.
struct GuardedFrames {
    TFrameBuffers frames;
    // Has to stay declared after the frames: a write past the last host's frame then lands here,
    // while one past an earlier frame lands in the next host's frame, where ExpectFrame finds it.
    std::array<std::uint8_t, 256> guard;
    GuardedFrames() {
        for (auto& f : frames) f.fill(kUntouched);
        guard.fill(kUntouched);
    }
    void ExpectGuardIntact() const {
        // The assertion leaves only this method, so the first damaged byte is reported and the
        // calling test goes on.
        for (std::size_t i = 0; i < guard.size(); ++i)
            ASSERT_EQ(guard[i], kUntouched) << "written past the last frame at " << i;
    }
};

// Selections with one host active. The others get kNone, so a change in their frames means that
// CarryData wrote to the wrong host.
TSelections Only(int host, int selection) {
    TSelections s;
    s.fill(kNone);
    s[host] = selection;
    return s;
}

using Expected = std::function<int(std::size_t)>;  // expected byte at a position

// Compares the whole frame, including the bytes that should have been left alone. It gives up
// after 8 mismatches, since a copy shifted by one byte would otherwise report hundreds of lines.
void ExpectFrame(const TFrameBuffer& frame, const Expected& expected, const char* label) {
    int mismatches = 0;
    for (std::size_t i = 0; i < frame.size() && mismatches < 8; ++i) {
        if (frame[i] != expected(i)) {
            ++mismatches;
            // Without the cast the byte would be printed as a character instead of a number.
            ADD_FAILURE() << label << " byte " << i << " is " << int(frame[i]) << ", expected "
                          << expected(i);
        }
    }
}

const Expected kAllUntouched = [](std::size_t) { return int(kUntouched); };

// Runs each selection on each host it is listed for, one host at a time. Selection 5 is absent
// because its bytes are random; the Rnd test below covers it.
TEST(CarryData, EachSelectionOnEachHost) {
    TUniverseTexts texts;
    for (int u = 1; u <= kUniverseCount; ++u) texts[u - 1] = FullUniverse(u);

    // The two universes of selection k: 2k-1 from byte 0, 2k from `second`.
    auto universes = [](int k, std::size_t second) -> Expected {
        // Captured by value, because the returned function is called long after this lambda's
        // parameters are gone.
        return [k, second](std::size_t i) {
            // With k = 2 and second = 513 (host A), bytes 0 to 511 hold universe 3, byte 513 holds
            // channel 0 of universe 4, which is 4 * 37 = 148, and byte 512 falls in neither range
            // and stays untouched.
            if (i < 512) return ChannelValue(2 * k - 1, i);
            if (i >= second && i < second + 512) return ChannelValue(2 * k, i - second);
            return int(kUntouched);
        };
    };
    auto first1024 = [](std::function<int(std::size_t)> value) -> Expected {
        return [value](std::size_t i) { return i < 1024 ? value(i) : int(kUntouched); };
    };

    const struct {
        const char* what;
        // The hosts that share this expectation; a selection is split into two cases where host
        // A's layout differs from that of the others.
        std::vector<int> hosts;
        int selection;
        Expected expected;
    } cases[] = {
        {"BreakOut host A clears 1025 bytes", {A}, 0,
         [](std::size_t i) { return i <= 1024 ? 0 : int(kUntouched); }},
        {"BreakOut clears 1024 bytes", {B, C, D}, 0, first1024([](std::size_t) { return 0; })},
        {"DMX1-DMX2 host A: second from 513, byte 512 kept", {A}, 1, universes(1, 513)},
        {"DMX1-DMX2", {B, C, D}, 1, universes(1, 512)},
        {"DMX3-DMX4 host A", {A}, 2, universes(2, 513)},
        {"DMX3-DMX4", {B, C, D}, 2, universes(2, 512)},
        {"DMX5-DMX6 host A", {A}, 3, universes(3, 513)},
        {"DMX5-DMX6", {B, C, D}, 3, universes(3, 512)},
        {"DMX7-DMX8 host A", {A}, 4, universes(4, 513)},
        {"DMX7-DMX8", {B, C, D}, 4, universes(4, 512)},
        {"INC MODE", {A, B, C, D}, 6, first1024([](std::size_t i) { return int(i % 256); })},
        {"ON OFF SET", {A, B, C, D}, 7, first1024([](std::size_t i) { return i % 2 ? 255 : 0; })},
        {"nothing selected", {A, B, C, D}, -1, kAllUntouched},
        {"past the last item", {A, B, C, D}, 8, kAllUntouched},
        {"far out of range", {A, B, C, D}, 1000, kAllUntouched},
    };
    for (const auto& c : cases) {
        for (int host : c.hosts) {
            SCOPED_TRACE(std::string(c.what) + ", host " + char('A' + host));
            // Fresh buffers for every host, so bytes left by an earlier case cannot pass for a
            // write of this one.
            GuardedFrames g;
            CarryData(g.frames, Only(host, c.selection), texts);
            for (int h = 0; h < kHostCount; ++h)
                ExpectFrame(g.frames[h], h == host ? c.expected : kAllUntouched, "frame");
            g.ExpectGuardIntact();
        }
    }
}

TEST(CarryData, IncModeWrapsAt256) {
    TFrameBuffers frames{};
    CarryData(frames, {6, 6, 6, 6}, TUniverseTexts{});
    for (const auto& frame : frames) {
        EXPECT_EQ(frame[255], 255);
        EXPECT_EQ(frame[256], 0);
        EXPECT_EQ(frame[257], 1);
    }
}

// Selection 5 on all hosts. The 20 ticks give 20 * 4 * 1024 = 81920 draws over 255 possible
// values, so with an even spread both 0 and 254 turn up hundreds of times.
TEST(CarryData, RndDrawsZeroTo254AndChangesFromTickToTick) {
    GuardedFrames g;
    const TUniverseTexts texts{};
    TFrameBuffers previous{};
    bool seen0 = false, seen254 = false;
    for (int tick = 0; tick < 20; ++tick) {
        // The seed comes from the high-resolution counter: let it move on between ticks.
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() == t0) {
        }
        CarryData(g.frames, {5, 5, 5, 5}, texts);
        for (const auto& frame : g.frames) {
            for (std::size_t i = 0; i < 1024; ++i) {
                ASSERT_LE(frame[i], 254) << "byte " << i;
                seen0 |= frame[i] == 0;
                seen254 |= frame[i] == 254;
            }
            // The frames are not refilled between ticks, so this also shows that no earlier tick
            // wrote behind byte 1023.
            for (std::size_t i = 1024; i < frame.size(); ++i) ASSERT_EQ(frame[i], kUntouched);
        }
        // The first tick has no predecessor to differ from; previous still holds zeros then.
        if (tick > 0) {
            for (int h = 0; h < kHostCount; ++h)
                EXPECT_NE(g.frames[h], previous[h]) << "host " << h << " tick " << tick;
        }
        previous = g.frames;
    }
    EXPECT_TRUE(seen0);
    EXPECT_TRUE(seen254);
    g.ExpectGuardIntact();
}

TEST(CarryData, UniverseCopiesWriteOnlyTheirPairs) {
    // One pair more than a universe has: channels 0 to 511 are 1 and the extra one is 0xEE, which
    // makes it easy to find in the frame.
    const std::string over513 = Universe(513, [](std::size_t j) { return int(j == 512 ? 0xEE : 1); });
    const struct {
        const char* what;
        int host;
        std::string first, second;
        Expected expected;
    } cases[] = {
        {"two pairs, empty second universe", B, "0A0B", "",
         [](std::size_t i) { return i == 0 ? 10 : i == 1 ? 11 : int(kUntouched); }},
        {"second universe FF on host B", B, "", "FF",
         [](std::size_t i) { return i == 512 ? 255 : int(kUntouched); }},
        {"second universe FF on host A", A, "", "FF",
         [](std::size_t i) { return i == 513 ? 255 : int(kUntouched); }},
        {"either case", C, "00FF7fabCd", "",
         [](std::size_t i) {
             // The five pairs of the mixed-case text, by position.
             const int v[] = {0x00, 0xFF, 0x7F, 0xAB, 0xCD};
             return i < 5 ? v[i] : int(kUntouched);
         }},
        {"odd trailing digit ignored", D, "ABC", "1",
         [](std::size_t i) { return i == 0 ? 171 : int(kUntouched); }},
        {"513th pair of the first universe lands on host A byte 512", A, over513, "",
         [](std::size_t i) { return i < 512 ? 1 : i == 512 ? 0xEE : int(kUntouched); }},
        {"513th pair of the first universe lands on host B byte 512", B, over513, "",
         [](std::size_t i) { return i < 512 ? 1 : i == 512 ? 0xEE : int(kUntouched); }},
        {"and the second universe overwrites it on host B", B, over513, "02",
         [](std::size_t i) { return i < 512 ? 1 : i == 512 ? 2 : int(kUntouched); }},
        {"but not on host A", A, over513, "02",
         [](std::size_t i) { return i < 512 ? 1 : i == 512 ? 0xEE : i == 513 ? 2 : int(kUntouched); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedFrames g;
        TUniverseTexts texts;
        texts[0] = c.first;
        texts[1] = c.second;
        // Selection 1 copies texts[0] from byte 0 and then texts[1] from byte 512, or from 513 on
        // host A. That order decides the last two cases: on host B the "02" replaces the 0xEE at
        // byte 512, on host A it lands behind it.
        CarryData(g.frames, Only(c.host, 1), texts);
        for (int h = 0; h < kHostCount; ++h)
            ExpectFrame(g.frames[h], h == c.host ? c.expected : kAllUntouched, "frame");
        g.ExpectGuardIntact();
    }
}

TEST(CarryData, OverLongTextsStopAtTheEndOfTheFrame) {
    // The period of 251 does not divide 512 (512 % 251 = 10), so a text copied to the wrong offset
    // does not happen to match.
    auto value = [](std::size_t j) { return int(j % 251); };
    const struct {
        const char* what;
        // Text lengths in pairs. On hosts B and D, 1012 pairs from byte 512 end exactly at the
        // last byte, 1523; on host A they start at 513, so the last pair no longer fits.
        std::size_t firstPairs, secondPairs;
    } cases[] = {
        {"second universe reaching past byte 1024", 0, 600},
        {"second universe exactly filling the frame", 0, 1012},
        {"second universe past the end", 0, 5000},
        {"first universe past the end", 5000, 0},
        {"both past the end", 5000, 5000},
    };
    for (const auto& c : cases) {
        for (int host : {A, B, D}) {  // D: the last frame, nothing of ours behind it
            SCOPED_TRACE(std::string(c.what) + ", host " + char('A' + host));
            const std::size_t second = host == A ? 513 : 512;
            GuardedFrames g;
            TUniverseTexts texts;
            texts[0] = Universe(c.firstPairs, value);
            texts[1] = Universe(c.secondPairs, value);
            CarryData(g.frames, Only(host, 1), texts);
            const Expected expected = [&](std::size_t i) {
                // The second universe is asked first because it is copied last and wins where both
                // reach. With 5000 pairs each, byte 600 on host B holds value(88) = 88, not
                // value(600) = 98.
                if (i >= second && i - second < c.secondPairs) return value(i - second);
                if (i < c.firstPairs) return value(i);
                return int(kUntouched);
            };
            for (int h = 0; h < kHostCount; ++h)
                ExpectFrame(g.frames[h], h == host ? expected : kAllUntouched, "frame");
            g.ExpectGuardIntact();
        }
    }
}

TEST(CarryData, PairsPastTheEndAreNotEvenConverted) {
    GuardedFrames g;
    TUniverseTexts texts;
    texts[1] = std::string(2 * 1012, '7') + "ZZ";  // host B: bad pair would land on 1524
    // The "ZZ" would raise a conversion error if it were read, so the absence of one shows that
    // the copy stops at the frame's end before converting the next pair.
    EXPECT_NO_THROW(CarryData(g.frames, Only(B, 1), texts));
    EXPECT_EQ(g.frames[B][1523], 0x77);
    g.ExpectGuardIntact();
}

TEST(CarryData, SwitchingFromOnOffSetToAShortUniverseKeepsThePatternBehind) {
    for (int host : {A, B}) {
        SCOPED_TRACE(host == A ? "host A" : "host B");
        GuardedFrames g;
        TUniverseTexts texts;
        texts[0] = "0102FF";
        // The order of the two ticks matters: the pattern first fills 1024 bytes, then the short
        // text replaces only three. Each of these differs from the pattern beneath (0, 255, 0
        // become 1, 2, 255), and from byte 3 on the pattern must still stand.
        CarryData(g.frames, Only(host, 7), texts);
        CarryData(g.frames, Only(host, 1), texts);
        ExpectFrame(g.frames[host], [](std::size_t i) {
            if (i < 3) return i == 0 ? 1 : i == 1 ? 2 : 255;
            if (i < 1024) return i % 2 ? 255 : 0;
            return int(kUntouched);
        }, "frame");
    }
}

TEST(CarryData, ABadPairStopsTheTickAfterTheBytesBeforeIt) {
    const struct {
        const char* what;
        std::string first, second;
        // The full error text: the pair as it stands in the universe text, with a $ in front.
        std::string message;
        // What host B's frame holds after the error. For "01020G03" that is 1 and 2: the third
        // pair fails, and the valid 03 behind it is not written.
        Expected hostB;
    } cases[] = {
        {"not a digit", "01020G03", "", "'$0G' is not a valid integer value",
         [](std::size_t i) { return i == 0 ? 1 : i == 1 ? 2 : int(kUntouched); }},
        {"lower case quoted as found", "0g", "", "'$0g' is not a valid integer value",
         kAllUntouched},
        {"leading blank", "01 F", "", "'$ F' is not a valid integer value",
         [](std::size_t i) { return i == 0 ? 1 : int(kUntouched); }},
        {"plus sign", "+F", "", "'$+F' is not a valid integer value", kAllUntouched},
        {"minus sign", "-1", "", "'$-1' is not a valid integer value", kAllUntouched},
        {"trailing blank", "F ", "", "'$F ' is not a valid integer value", kAllUntouched},
        {"x prefix", "x1", "", "'$x1' is not a valid integer value", kAllUntouched},
        {"in the second universe, after the first was copied", "0A0B", "AAG0",
         "'$G0' is not a valid integer value",
         [](std::size_t i) {
             return i == 0 ? 10 : i == 1 ? 11 : i == 512 ? 0xAA : int(kUntouched);
         }},
    };
    const Expected onOff = [](std::size_t i) { return i < 1024 ? (i % 2 ? 255 : 0) : int(kUntouched); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedFrames g;
        TUniverseTexts texts;
        texts[0] = c.first;
        texts[1] = c.second;
        // Caught by hand rather than with EXPECT_THROW, since the message is compared too.
        try {
            // Host B alone reads the bad text. A has its pattern by then, while C and D select INC
            // MODE, which would visibly fill their frames if the tick went on after the error.
            CarryData(g.frames, {7, 1, 6, 6}, texts);
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        ExpectFrame(g.frames[A], onOff, "host A (done before)");
        ExpectFrame(g.frames[B], c.hostB, "host B");
        ExpectFrame(g.frames[C], kAllUntouched, "host C (skipped)");
        ExpectFrame(g.frames[D], kAllUntouched, "host D (skipped)");
    }
}

TEST(CarryData, TheNextTickStartsAfresh) {
    TFrameBuffers frames{};
    TUniverseTexts texts;
    texts[0] = "0G";
    EXPECT_THROW(CarryData(frames, {1, 1, 1, 1}, texts), EConvertError);
    // The same bad text fails again on the second tick: an error is not reported just once and
    // then passed over.
    EXPECT_THROW(CarryData(frames, {1, 1, 1, 1}, texts), EConvertError);
    texts[0] = "0F";
    EXPECT_NO_THROW(CarryData(frames, {1, 1, 1, 1}, texts));
    // The frames began as zeros and the failed ticks wrote nothing before the bad first pair, so
    // 15 can only come from the last tick, which reached all four hosts.
    for (const auto& frame : frames) EXPECT_EQ(frame[0], 15);
}

}  // namespace
}  // namespace tess

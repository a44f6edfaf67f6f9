// Byte-by-byte tests of the wire format: seal, length prefix, echo, send time, reply, sizes.
#include "transport/WireFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "input/FrameAssembly.h"

namespace tess::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Sizes ----

TEST(WireSizes, TheSendBufferHoldsTheLargestPacketItsChecksumAndItsSendTime) {
    // 1043 packet bytes, 1 checksum byte and 8 bytes of send time make 1052. Changing one of these
    // constants without the other breaks the equality checked below.
    EXPECT_EQ(kSendBufferSize, 1052u);
    EXPECT_EQ(kMaxPacketSize, 1043u);
    EXPECT_EQ(DatagramSize(kMaxPacketSize), kSendBufferSize);
    // The packet is copied from the frame buffer, which is larger still.
    EXPECT_LE(kMaxPacketSize, kFrameBufferSize);
    EXPECT_EQ(kFrameBufferSize, 1524u);
}

// Only `setting` is an input. The frame size and the datagram size are worked out from the limited
// packet size, never from the setting itself.
struct SizeCase {
    const char* name;
    std::uint16_t setting;
    std::uint16_t sent;  // P on the wire
    std::int32_t tcpFrame;  // N
    std::size_t datagram;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class WirePacketSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WirePacketSizeTest, OneRuleForEveryUse) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(SendPacketSize(c.setting), c.sent);
    EXPECT_EQ(TcpFrameSize(SendPacketSize(c.setting)), c.tcpFrame);
    EXPECT_EQ(DatagramSize(SendPacketSize(c.setting)), c.datagram);
}

// A packet size P gives a TCP frame of P + 1 bytes and a datagram of P + 9, so 1028 gives 1029 and
// 1037. Settings above 1043 are cut to 1043 rather than refused, up to the largest 16-bit value.
INSTANTIATE_TEST_SUITE_P(
    Settings, WirePacketSizeTest,
    ::testing::Values(SizeCase{"Zero", 0, 0, 1, 9},
                      SizeCase{"Four", 4, 4, 5, 13},
                      SizeCase{"Default", 1028, 1028, 1029, 1037},
                      SizeCase{"Largest", 1043, 1043, 1044, 1052},
                      SizeCase{"OneTooMany", 1044, 1043, 1044, 1052},
                      SizeCase{"FrameBuffer", 1524, 1043, 1044, 1052},
                      SizeCase{"Largest16Bit", 65535, 1043, 1044, 1052}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The seal ----

struct SealCase {
    const char* name;
    Bytes frame;
    std::uint8_t checksum;
};

void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

class WireSealTest : public ::testing::TestWithParam<SealCase> {};

TEST_P(WireSealTest, CopiesTheFrameAndStoresItsSumRightAfterIt) {
    const SealCase& c = GetParam();
    EXPECT_EQ(Checksum(c.frame), c.checksum);

    // Three bytes more than the frame: one for the checksum and two that must keep their 0xEE,
    // which shows that nothing is written past the checksum.
    Bytes buffer(c.frame.size() + 3, 0xEE);
    EXPECT_EQ(SealFrame(c.frame, buffer), c.checksum);
    Bytes expected = c.frame;
    expected.push_back(c.checksum);
    expected.insert(expected.end(), {0xEE, 0xEE});  // the rest stays as it was
    EXPECT_EQ(buffer, expected);
}

// The checksum is the sum of the bytes modulo 256: 0xFF + 0x02 = 257 gives 1, and 0x80 + 0x80 =
// 256 gives 0. The longer frames go well past one wrap, with 1043 bytes of 255 giving 0xED.
INSTANTIATE_TEST_SUITE_P(
    Frames, WireSealTest,
    ::testing::Values(SealCase{"Empty", {}, 0x00},
                      SealCase{"FourBytes", {0x01, 0x02, 0x03, 0x04}, 0x0A},
                      SealCase{"WrapsAt256", {0xFF, 0x02}, 0x01},
                      SealCase{"SumIsExactly256", {0x80, 0x80}, 0x00},
                      SealCase{"AllOnes", Bytes(1043, 0xFF), static_cast<std::uint8_t>(1043 * 255)},
                      SealCase{"OnOffSetDefault",
                               [] {
                                   Bytes b(1028);
                                   // Odd positions hold 255 and even ones 0, so 514 of the 1028
                                   // bytes count and the checksum is 0xFE.
                                   for (std::size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? 255 : 0;
                                   return b;
                               }(),
                               static_cast<std::uint8_t>(514 * 255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireBounds, ABufferTooSmallIsRefusedAndLeftAsItIs) {
    const Bytes frame{0x01, 0x02, 0x03, 0x04};
    Bytes small(frame.size(), 0xEE);  // no room for the checksum
    EXPECT_THROW(SealFrame(frame, small), std::out_of_range);
    // The size must be checked before the first byte is copied. Otherwise the frame would already
    // be in the buffer when the exception is thrown.
    EXPECT_EQ(small, Bytes(frame.size(), 0xEE));

    // 4 + 1 + 8 - 1 = 12 bytes, so seven of the eight stamp bytes would fit, and none may be
    // written.
    Bytes noStamp(DatagramSize(frame.size()) - 1, 0xEE);  // one byte short of the stamp
    EXPECT_THROW(StampSendTime(noStamp, frame.size(), 1), std::out_of_range);
    EXPECT_EQ(noStamp, Bytes(DatagramSize(frame.size()) - 1, 0xEE));
    EXPECT_THROW(ReadSendTime(noStamp, frame.size()), std::out_of_range);
}

// ---- TCP ----

struct PrefixCase {
    const char* name;
    std::int32_t frameSize;
    std::array<std::uint8_t, 4> bytes;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class WireLengthPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(WireLengthPrefixTest, IsFourBytesLittleEndianSigned) {
    const PrefixCase& c = GetParam();
    // Filled with 0xEE so that a byte left unwritten shows up, which zeros would hide for small
    // sizes.
    std::array<std::uint8_t, 4> prefix{0xEE, 0xEE, 0xEE, 0xEE};
    PutLengthPrefix(c.frameSize, prefix);
    EXPECT_EQ(prefix, c.bytes);
    EXPECT_EQ(ReadLengthPrefix(c.bytes), c.frameSize);
}

// The lowest byte comes first: 1029 is 0x0405 and becomes 05 04 00 00. The value with four
// different bytes would reveal any other order, and -2 shows that the sign survives both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WireLengthPrefixTest,
    ::testing::Values(PrefixCase{"One", 1, {0x01, 0x00, 0x00, 0x00}},
                      PrefixCase{"FourBytesAndChecksum", 5, {0x05, 0x00, 0x00, 0x00}},
                      PrefixCase{"Default", 1029, {0x05, 0x04, 0x00, 0x00}},
                      PrefixCase{"Largest", 1044, {0x14, 0x04, 0x00, 0x00}},
                      PrefixCase{"WorkerLimit", 65536, {0x00, 0x00, 0x01, 0x00}},
                      PrefixCase{"AllFourBytes", 0x12345678, {0x78, 0x56, 0x34, 0x12}},
                      PrefixCase{"Negative", -2, {0xFE, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// The echo must equal the checksum exactly. 0x00 and 0xFF have no special meaning: they
// acknowledge a frame with that checksum and no other.
TEST(WireEcho, OnlyTheChecksumAcknowledgesAFrame) {
    struct Case {
        std::uint8_t echo;
        std::uint8_t checksum;
        bool acknowledges;
    };
    for (const Case& c : {Case{0x0A, 0x0A, true}, Case{0x00, 0x00, true}, Case{0xFF, 0xFF, true},
                          Case{0x0B, 0x0A, false}, Case{0x00, 0xFF, false}}) {
        EXPECT_EQ(EchoAcknowledges(c.echo, c.checksum), c.acknowledges)
            << int(c.echo) << " for " << int(c.checksum);
    }
}

// ---- UDP ----

struct StampCase {
    const char* name;
    std::size_t packetSize;
    std::int64_t dayMillis;
    std::array<std::uint8_t, 8> bytes;  // lowest first
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.name; }

class WireSendTimeTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(WireSendTimeTest, IsEightBytesLittleEndianRightAfterTheChecksum) {
    const StampCase& c = GetParam();
    Bytes buffer(kSendBufferSize, 0xEE);
    StampSendTime(buffer, c.packetSize, c.dayMillis);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The checksum sits at index P and the stamp at P + 1 to P + 8, so for a 4-byte packet it
        // takes indexes 5 to 12. Every other byte, the checksum's included, must still be 0xEE.
        const bool stamp = i > c.packetSize && i <= c.packetSize + 8;
        ASSERT_EQ(buffer[i], stamp ? c.bytes[i - c.packetSize - 1] : 0xEE) << i;
    }
    EXPECT_EQ(ReadSendTime(buffer, c.packetSize), c.dayMillis);
}

// With a packet of 1043 the stamp takes indexes 1044 to 1051, the very end of the 1052-byte
// buffer. A time of -1 is stored as eight 0xFF bytes and must come back negative.
INSTANTIATE_TEST_SUITE_P(
    Times, WireSendTimeTest,
    ::testing::Values(
        StampCase{"DayZero", 4, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        // 2026-12-16 12:00:00.000 is day 46372.5.
        StampCase{"ADay", 4, 46372 * 86'400'000LL + 43'200'000LL,
                  {0x00, 0x1E, 0x04, 0xDB, 0xA4, 0x03, 0x00, 0x00}},
        StampCase{"DefaultPacket", 1028, 0x0102030405060708LL,
                  {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        StampCase{"LargestPacketEndsTheBuffer", 1043, 1, {0x01, 0, 0, 0, 0, 0, 0, 0}},
        StampCase{"BeforeDayZero", 0, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireDatagram, FourByteFrameIsThirteenBytes) {
    const Bytes frame{0x01, 0x02, 0x03, 0x04};
    Bytes datagram(DatagramSize(frame.size()));
    // Sealing fills indexes 0 to 4 and stamping fills 5 to 12, so the two calls together cover the
    // whole datagram without overlapping.
    SealFrame(frame, datagram);
    StampSendTime(datagram, frame.size(), 0x1122334455667788LL);
    EXPECT_EQ(datagram, (Bytes{0x01, 0x02, 0x03, 0x04, 0x0A, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                               0x22, 0x11}));
}

struct ReplyCase {
    const char* name;
    Bytes datagram;
    // Empty when the datagram is not a reply. It cannot be replaced by a special number, since 0
    // and negative sizes are values a four-byte reply can hold.
    std::optional<std::int32_t> size;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class WireReplySizeTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(WireReplySizeTest, IsReadFromExactlyFourBytes) {
    const ReplyCase& c = GetParam();
    EXPECT_EQ(ReplySize(c.datagram), c.size);
}

// 0x0D + 0x04 * 256 gives 1037, and a lone 0x80 in the last byte gives the smallest 32-bit number.
// A fifth byte is refused even though the first four would read as 1029.
INSTANTIATE_TEST_SUITE_P(
    Replies, WireReplySizeTest,
    ::testing::Values(ReplyCase{"Default", {0x05, 0x04, 0x00, 0x00}, 1029},
                      ReplyCase{"Datagram", {0x0D, 0x04, 0x00, 0x00}, 1037},
                      ReplyCase{"Zero", {0x00, 0x00, 0x00, 0x00}, 0},
                      ReplyCase{"Negative", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                      ReplyCase{"Smallest", {0x00, 0x00, 0x00, 0x80}, std::numeric_limits<std::int32_t>::min()},
                      ReplyCase{"Empty", {}, std::nullopt},
                      ReplyCase{"ThreeBytes", {0x05, 0x04, 0x00}, std::nullopt},
                      ReplyCase{"FiveBytes", {0x05, 0x04, 0x00, 0x00, 0x00}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tess::wire

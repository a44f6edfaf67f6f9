// The E1.31 and ArtDmx packets byte by byte, and the installation's CID file.
#include "transport/LightingPackets.h"
#include "transport/SacnCid.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace tess::lighting {
namespace {

// Each slot holds i * 7 modulo 256, so neighbouring slots always differ: slot 1 is 7, slot 36 is
// 252 and slot 37 wraps to 3. A block copied one byte off therefore fails the comparison.
std::array<std::uint8_t, kSlots> Ramp() {
    std::array<std::uint8_t, kSlots> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(i * 7);
    return slots;
}

TEST(SacnPacket, EveryFieldAtItsOffset) {
    TCid cid{};
    // Sixteen different bytes, 0xA0 to 0xAF, so a shifted or reordered CID shows up.
    std::iota(cid.begin(), cid.end(), std::uint8_t{0xA0});
    TSacnPacket p{};
    PrepareSacnPacket(p, cid, "Tessavirel Server on stage-pc");
    const auto slots = Ramp();
    // The universe has two unlike bytes, which pins the byte order: 0x12 must land at offset 113
    // and 0x34 at 114.
    FillSacnPacket(p, 0x1234, 0xFE, kSacnStreamTerminated, slots);

    // The length in 0x72 0x6E shares its top four bits with the flags (7). The other twelve give
    // 0x26E = 622, counted from offset 16 to the end of the 638-byte packet.
    const std::vector<std::uint8_t> root = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1',
                                            '.', '1', '7', 0, 0, 0, 0x72, 0x6E, 0, 0, 0, 4};
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 22), root);
    EXPECT_TRUE(std::equal(cid.begin(), cid.end(), p.begin() + 22));
    // Framing layer: flags and length 600, the data-packet vector, the name, zero-padded.
    EXPECT_EQ(p[38], 0x72);
    EXPECT_EQ(p[39], 0x58);
    EXPECT_EQ((std::vector<std::uint8_t>(p.begin() + 40, p.begin() + 44)),
              (std::vector<std::uint8_t>{0, 0, 0, 2}));
    // Reading up to the first zero gives the 29-byte name. The next check covers the rest of the
    // 64-byte field, offsets 73 to 107, so that no stray bytes follow the terminator.
    const std::string name(reinterpret_cast<const char*>(p.data() + 44));
    EXPECT_EQ(name, "Tessavirel Server on stage-pc");
    EXPECT_TRUE(std::all_of(p.begin() + 44 + name.size(), p.begin() + 108, [](auto b) { return b == 0; }));
    EXPECT_EQ(p[108], 100);  // priority
    EXPECT_EQ(p[109], 0);    // no synchronization universe
    EXPECT_EQ(p[110], 0);
    EXPECT_EQ(p[111], 0xFE);
    EXPECT_EQ(p[112], 0x40);
    EXPECT_EQ(p[113], 0x12);
    EXPECT_EQ(p[114], 0x34);
    // DMP layer: length 523, set-property, 0xA1, first address 0, increment 1, 513 values.
    const std::vector<std::uint8_t> dmp = {0x72, 0x0B, 0x02, 0xA1, 0, 0, 0, 1, 0x02, 0x01, 0};
    // The length counts from this layer's first byte: 638 - 115 = 523. The 513 values are the
    // start code, the final 0 here at offset 125, and the 512 slots after it.
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 115, p.begin() + 126), dmp);
    EXPECT_TRUE(std::equal(slots.begin(), slots.end(), p.begin() + 126));
    EXPECT_EQ(p.size(), 126u + 512u);
}

TEST(SacnPacket, SourceNameIsCutTo63BytesBetweenCharacters) {
    TSacnPacket p{};
    // 62 ASCII bytes, then a two-byte character that would end at byte 64.
    std::string name(62, 'x');
    // The two bytes are one UTF-8 character. A plain cut at 63 bytes would keep 0xC3 without its
    // second byte, so the whole character must go and 62 bytes remain.
    name += "\xC3\xA9";
    PrepareSacnPacket(p, TCid{}, name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 44)), std::string(62, 'x'));
    EXPECT_EQ(p[44 + 63], 0);
}

TEST(SacnPacket, MulticastGroupIsTheUniversesHighAndLowByte) {
    // Reads the group in memory order, which is network order for an address, so the expected
    // lists hold whatever the machine's endianness. For example, 63999 is 0xF9FF, giving 249 and
    // 255.
    const auto bytes = [](std::uint32_t group) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&group);
        return std::vector<int>{b[0], b[1], b[2], b[3]};
    };
    EXPECT_EQ(bytes(SacnMulticastGroup(1)), (std::vector<int>{239, 255, 0, 1}));
    EXPECT_EQ(bytes(SacnMulticastGroup(256)), (std::vector<int>{239, 255, 1, 0}));
    EXPECT_EQ(bytes(SacnMulticastGroup(63999)), (std::vector<int>{239, 255, 249, 255}));
}

TEST(ArtDmxPacket, EveryFieldAtItsOffset) {
    TArtDmxPacket p{};
    const auto slots = Ramp();
    FillArtDmxPacket(p, 0x7ABC & 0x7FFF, 9, 2, slots);
    // Byte order differs by field: the opcode 0x5000 and the port-address 0x7ABC go low byte
    // first, while the protocol version 14 and the length 0x0200 = 512 go high byte first.
    const std::vector<std::uint8_t> head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50,
                                            0x00, 14, 9, 2, 0xBC, 0x7A, 0x02, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 18), head);
    EXPECT_TRUE(std::equal(slots.begin(), slots.end(), p.begin() + 18));
    EXPECT_EQ(p.size(), 18u + 512u);
}

// In Art-Net a sequence of 0 tells the receiver that sequencing is off, so the count goes from 255
// to 1. In sACN 0 is an ordinary number.
TEST(Sequences, SacnWrapsThroughZeroArtNetSkipsIt) {
    EXPECT_EQ(NextSacnSequence(255), 0);
    EXPECT_EQ(NextSacnSequence(0), 1);
    EXPECT_EQ(NextArtNetSequence(255), 1);
    EXPECT_EQ(NextArtNetSequence(0), 1);
    EXPECT_EQ(NextArtNetSequence(1), 2);
}

TEST(Cid, RandomVersion4WithTheVariantBitsAndTextRoundTrip) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const TCid cid = MakeRandomCid();
        EXPECT_EQ(cid[6] >> 4, 4);
        EXPECT_EQ(cid[8] & 0xC0, 0x80);
        const std::string text = CidText(cid);
        ASSERT_EQ(text.size(), 36u);
        // Index 14 follows eight digits, a hyphen, four digits and a hyphen, so it is the high
        // half of byte 6, the version.
        EXPECT_EQ(text[14], '4');
        EXPECT_EQ(ParseCid(text), cid);
        // Surrounding blanks and line ends must be accepted, since the CID file's text ends in a
        // newline.
        EXPECT_EQ(ParseCid(" " + text + "\r\n"), cid);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
    // Refused in turn: 32 hex digits without hyphens, a last character that is not a hex digit,
    // and empty text.
    EXPECT_FALSE(ParseCid("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(ParseCid("01234567-89ab-cdef-0123-456789abcdeg"));
    EXPECT_FALSE(ParseCid(""));
}

TEST(Cid, MadeOnceAndKeptBesideTheSettings) {
    // The random suffix keeps test runs that share the temporary folder apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tess-cid-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::string path = CidPathBeside((folder / "hosts.ini").string());
    EXPECT_EQ(std::filesystem::path(path).filename(), "sacn-cid.txt");
    // No file exists yet, so this call makes the CID and writes it. The second call must read the
    // same one back, because receivers tell sources apart by their CID.
    const TCidResult first = LoadOrMakeCid(path);
    EXPECT_EQ(first.Problem, "");
    std::string text;
    ASSERT_EQ(ReadWholeFile(path, text), FileReadResult::Read);
    EXPECT_EQ(text, CidText(first.Cid) + "\n");
    const TCidResult second = LoadOrMakeCid(path);
    EXPECT_EQ(second.Cid, first.Cid);
    // A file that holds something else is reported and left as it is.
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a uuid\n"; }
    // The temporary stream above closed at the end of its statement, so the replaced text is
    // already on disk when this call reads it.
    const TCidResult third = LoadOrMakeCid(path);
    EXPECT_NE(third.Problem.find("holds no CID"), std::string::npos) << third.Problem;
    ASSERT_EQ(ReadWholeFile(path, text), FileReadResult::Read);
    EXPECT_EQ(text, "not a uuid\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tess::lighting

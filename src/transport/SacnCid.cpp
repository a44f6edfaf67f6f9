// The installation's E1.31 CID: made from the system's random source, kept in a small file.
#include "transport/SacnCid.h"

#include <filesystem>
#include <random>

#include "platform/AtomicFile.h"

namespace tess::lighting {

namespace {

// Keeps a 16-byte CID in a text file, so that the same one is used from run to run. LoadOrMakeCid
// reads the file and has ParseCid turn its text into bytes, with HexValue's -1 marking a character
// that is no hex digit. Without a usable file it takes a CID from MakeRandomCid, which it saves
// through CidText only if the read did not fail. When nothing could be kept, the run still gets a
// CID, and Problem says so.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string CidPathBeside(const std::string& settingsPath) {
    // A bare file name has an empty parent path, which leaves the result relative to the working
    // directory.
    const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
    return (folder / "sacn-cid.txt").string();
}

TCid MakeRandomCid() {
    std::random_device source;  // the system's random source (getrandom, rand_s)
    TCid cid{};
    // Four random words fill the 16 bytes, each word giving four bytes, lowest first.
    for (std::size_t i = 0; i < cid.size(); i += 4) {
        const unsigned int word = source();
        for (std::size_t b = 0; b < 4; ++b) cid[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    // Only the high half of the byte is replaced: 0xB7 becomes 0x47.
    cid[6] = static_cast<std::uint8_t>((cid[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are replaced: 0xF3 becomes 0xB3.
    cid[8] = static_cast<std::uint8_t>((cid[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    return cid;
}

std::string CidText(const TCid& cid) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < cid.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 fall at characters 8, 13, 18 and 23, where ParseCid
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[cid[i] >> 4];
        text += kDigits[cid[i] & 15];
    }
    return text;
}

std::optional<TCid> ParseCid(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    const std::string core = text.substr(first, last - first + 1);
    // 32 digits and 4 dashes. The loop below relies on this length: it keeps core[i + 1] inside
    // the text and the byte count at 16.
    if (core.size() != 36) return std::nullopt;
    TCid cid{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < core.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (core[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Each group between dashes has an even number of digits, so a pair never reaches across a
        // dash position. "4f" gives 4 * 16 + 15 = 79.
        const int high = HexValue(core[i]);
        const int low = HexValue(core[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        cid[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return cid;
}

TCidResult LoadOrMakeCid(const std::string& path) {
    TCidResult result;
    std::string text;
    const FileReadResult read = ReadWholeFile(path, text);
    if (read == FileReadResult::Read) {
        if (const auto cid = ParseCid(text)) {
            result.Cid = *cid;
            return result;
        }
        result.Cid = MakeRandomCid();
        result.Problem = path + " holds no CID; this run's sACN goes out under CID " +
                         CidText(result.Cid) + ", which the next start does not keep.";
        return result;
    }
    result.Cid = MakeRandomCid();
    // A file that exists but could not be read is not overwritten, since it may hold a CID; the
    // test order skips the write.
    if (read == FileReadResult::Failed ||
        !ReplaceFileAtomically(path, CidText(result.Cid) + "\n")) {
        result.Problem = "Cannot keep the sACN CID in " + path + "; this run's sACN goes out "
                         "under CID " + CidText(result.Cid) + ", which the next start does "
                         "not keep.";
    }
    return result;
}

}  // namespace tess::lighting

// hosts.ini: reading every setting with its rules, and the sound whole-file save.
#include "app/Settings.h"

#include "app/IniFile.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/MainFormControls.h"
#include "app/OutputProtocol.h"
#include "app/OutputSettings.h"
#include "app/SettingKeys.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tess {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxStringLength = 2047;
// A temporary file of a save not changed for this long is no running save's.
constexpr int kStaleSaveSeconds = 60;
std::string FullPath(const std::string& path);

#ifndef _WIN32
// "user alice (uid 1000)", or "uid 1000" for a number without a name.
std::string UserText(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

// The way the kernel goes from a path to a file: each step looked at in turn, a link's
// text read and walked from the real folder it lies in, so ".." leaves that real folder
// and never the name the link was reached by.
struct TWalk {
    std::string Target;  // the file the kernel opens, in a real folder (no link on its way)
    bool Exists = false;
    bool FileLink = false;  // the last step was a link (the file itself is reached through one)
    std::string Stranger;   // the first link that is not ours (a folder's: not root's either)
    std::string Problem;    // set when the walk cannot be made
};

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

TWalk WalkAsTheKernel(const std::string& path) {
    TWalk walk;
    const uid_t self = ::geteuid();
    std::string folder;
    if (!path.empty() && path[0] == '/') {
        folder = "/";
    } else {
        std::error_code ec;
        folder = fs::current_path(ec).string();  // the kernel's own: no link in it
        if (ec) {
            walk.Problem = "the working folder cannot be known";
            return walk;
        }
    }
    std::vector<std::string> rest;  // the steps left, the next one last
    const auto push = [&rest](const std::string& text) {
        std::vector<std::string> steps;
        for (std::size_t begin = 0; begin <= text.size();) {
            const std::size_t end = std::min(text.find('/', begin), text.size());
            if (end > begin) steps.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        rest.insert(rest.end(), steps.rbegin(), steps.rend());
    };
    push(path);
    for (int links = 0; !rest.empty();) {
        const std::string step = rest.back();
        rest.pop_back();
        if (step == ".") continue;
        if (step == "..") {
            folder = fs::path(folder).parent_path().string();
            continue;
        }
        const std::string next = Joined(folder, step);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT && rest.empty()) {
                walk.Target = next;
                return walk;
            }
            walk.Problem = errno == ENOENT ? "the folder " + next + " does not exist"
                                           : next + ": " + std::strerror(errno);
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                walk.Problem = "it is reached through more than 40 symbolic links";
                return walk;
            }
            const bool last = rest.empty();
            walk.FileLink = walk.FileLink || last;
            const bool allowed = st.st_uid == self || (!last && st.st_uid == 0);
            if (!allowed && walk.Stranger.empty()) {
                walk.Stranger = next + " belongs to " + UserText(st.st_uid);
            }
            std::error_code ec;
            const std::string text = fs::read_symlink(next, ec).string();
            if (ec) {
                walk.Problem = "the symbolic link " + next + " cannot be read";
                return walk;
            }
            if (!text.empty() && text[0] == '/') folder = "/";
            push(text);
            continue;
        }
        if (rest.empty()) {
            walk.Target = next;
            walk.Exists = true;
            return walk;
        }
        if (!S_ISDIR(st.st_mode)) {
            walk.Problem = next + " is not a folder";
            return walk;
        }
        folder = next;
    }
    walk.Target = folder;  // the path names a folder
    walk.Exists = true;
    return walk;
}

// The first folder from `folder` up to "/" that someone other than `self` and root could
// change (writable by its group or others, without the sticky bit, or owned by another
// user); empty when there is none.
std::string OpenFolderOnTheWay(fs::path folder, uid_t self) {
    for (;;) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return folder.string() + " cannot be read";
        if (st.st_uid != self && st.st_uid != 0) {
            return folder.string() + " belongs to " + UserText(st.st_uid);
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
            return folder.string() + " may be changed by other users";
        }
        if (folder == folder.root_path() || folder.empty()) return {};
        folder = folder.parent_path();
    }
}

// The file a save must replace: the file the kernel opens for `path`. A symbolic link is
// followed only when it (and every link after it) and the file it names belong to the user
// the program runs as, and every folder on the way to that file is closed to other users,
// so a link of someone else's, or one of ours into someone else's file, never turns the
// save into a write of that file (root included). A target that does not exist yet must
// be in a folder of ours. A link among the folders on the way must be ours or root's.
// Throws ESettingsWriteError naming both otherwise.
fs::path SaveTarget(const std::string& path, const std::string& message) {
    const uid_t self = ::geteuid();
    const TWalk walk = WalkAsTheKernel(path);
    if (!walk.Problem.empty()) {
        throw ESettingsWriteError(message + ": " + walk.Problem + ". Nothing was written.");
    }
    if (!walk.FileLink && walk.Stranger.empty()) return path;
    std::string owner;
    bool ours = false;
    const fs::path target = walk.Target;
    if (walk.Exists) {
        struct stat st {};
        ::lstat(target.c_str(), &st);
        owner = "belongs to " + UserText(st.st_uid);
        ours = st.st_uid == self;
    } else {
        struct stat folderStat {};
        const bool folderKnown = ::stat(target.parent_path().c_str(), &folderStat) == 0;
        owner = "does not exist, in a folder that " +
                (folderKnown ? "belongs to " + UserText(folderStat.st_uid) : "is not there");
        ours = folderKnown && folderStat.st_uid == self;
    }
    const std::string open = ours ? OpenFolderOnTheWay(target.parent_path(), self) : "";
    if (walk.Stranger.empty() && ours && open.empty()) return target;
    const std::string linkOwner =
        walk.Stranger.empty() ? "belongs to " + UserText(self) : walk.Stranger;
    const std::string way = open.empty() ? "" : " on a way that other users may change (" + open + ")";
    throw ESettingsWriteError(message + ": it is a symbolic link (" + linkOwner + ") to " +
                              target.string() + ", which " + owner + way +
                              "; a link is followed only when the link and the file it names "
                              "belong to " + UserText(self) +
                              " and no other user may change the folders on the way. Nothing "
                              "was written.");
}
#else
// The file a save must replace: the target of a symbolic link rather than the link.
fs::path SaveTarget(const std::string& path, const std::string&) {
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) {
            return resolved;
        }
    }
    return path;
}
#endif

std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// Why the existing file `path` must not be replaced, or empty: it is not a plain file, or
// it has no write permission bit, or this user may not write it.
std::string UnwritableReason(const std::string& path) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? std::string() : std::string("it cannot be looked at (") +
                                                     std::strerror(errno) + ")";
    }
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO (a named pipe), not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    if ((st.st_mode & 0222) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("it is read-only (mode ") + mode + ")";
    }
    if (!FileIsWritable(path)) return "it is not writable by " + UserText(::geteuid());
    return {};
#else
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::directory) return "it is a folder, not a file";
    if (status.type() != fs::file_type::regular) return "it is not a plain file";
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
        return "it is read-only";
    }
    if (!FileIsWritable(path)) return "it is not writable by this user";
    return {};
#endif
}

// A string value as the program holds it: at most 2047 bytes, never ending inside a
// UTF-8 sequence.
std::string CutString(std::string value) {
    if (value.size() <= kMaxStringLength) {
        return value;
    }
    std::size_t cut = kMaxStringLength;
    const auto isContinuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80;
    };
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && isContinuation(lead)) {
        --lead;
    }
    if (lead < cut && (static_cast<unsigned char>(value[lead]) & 0xC0) == 0xC0) {
        cut = lead;
    }
    value.resize(cut);
    return value;
}

std::int32_t ReadInteger(const TIniFile& ini, std::string_view section, std::string_view key,
                         std::int32_t fallback) {
    const std::optional<std::string> text = ini.Get(section, key);
    return text ? ReadIniInteger(*text, fallback) : fallback;
}

// Only the low 16 bits are held: 70000 becomes 4464, -1 becomes 65535.
std::uint16_t ReadWord(const TIniFile& ini, std::string_view section, std::string_view key,
                       std::uint16_t fallback) {
    return static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(ReadInteger(ini, section, key, fallback)));
}

bool ReadBoolean(const TIniFile& ini, std::string_view section, std::string_view key,
                 bool fallback) {
    return ReadInteger(ini, section, key, fallback ? 1 : 0) != 0;
}

// A string value reads as the save would write it back: up to a stray line break (a
// lone CR inside a line), at most 2047 bytes, and without the blanks a cut may leave at
// its end, so what is saved always loads back the same.
// `notes`, when given, gets a line for a value that was cut.
std::string ReadString(const TIniFile& ini, std::string_view section, std::string_view key,
                       const std::string& fallback, std::vector<std::string>* notes) {
    const std::optional<std::string> text = ini.Get(section, key);
    if (!text) {
        return fallback;
    }
    const std::string line = text->substr(0, text->find_first_of("\r\n"));
    std::string value = CutString(line);
    if (notes && value.size() < line.size()) {
        notes->push_back("[" + std::string(section) + "] " + std::string(key) + " is " +
                         std::to_string(line.size()) + " characters long; only its first " +
                         std::to_string(value.size()) + " are kept, and saved so at exit.");
    }
    value.erase(value.find_last_not_of(" \t\v\f") + 1);
    return value;
}

// The value as the settings file writes it.
std::string ValueText(const TSettingValue& value) {
    return std::visit(
        [](auto held) -> std::string {
            using T = std::remove_pointer_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, TProtocolIndex>) {
                const auto protocol = OutputProtocolFromIndex(*held.Index);
                return std::string(OutputProtocolName(
                    protocol ? *protocol : TOutputProtocol::WindowTransport));
            } else if constexpr (std::is_same_v<T, bool>) {
                return *held ? "1" : "0";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return *held;
            } else {
                return std::to_string(*held);
            }
        },
        value);
}

// Reads `key` into `into`, `fallback`'s value where the file lacks it (both the key's value,
// in two TSettings). `notes`, when given, gets a line for a value that was cut.
void ReadKey(const TIniFile& ini, const TSettingKey& key, const TSettingValue& into,
             const TSettingValue& fallback, std::vector<std::string>* notes = nullptr) {
    const std::string_view section = SectionName(key.Section);
    const std::string_view name = key.Name;
    std::visit(
        [&](auto value) {
            using T = decltype(value);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return;
            } else if constexpr (std::is_same_v<T, TProtocolIndex>) {
                const std::optional<std::string> text = ini.Get(section, name);
                const auto protocol = text ? ParseOutputProtocol(*text) : std::nullopt;
                *value.Index = protocol ? static_cast<int>(*protocol)
                                        : *std::get<TProtocolIndex>(fallback).Index;
            } else {
                using V = std::remove_pointer_t<T>;
                const V& otherwise = *std::get<T>(fallback);
                if constexpr (std::is_same_v<V, std::uint16_t>) {
                    *value = ReadWord(ini, section, name, otherwise);
                } else if constexpr (std::is_same_v<V, int>) {
                    *value = ReadInteger(ini, section, name, otherwise);
                } else if constexpr (std::is_same_v<V, bool>) {
                    *value = ReadBoolean(ini, section, name, otherwise);
                } else {
                    *value = ReadString(ini, section, name, otherwise, notes);
                }
            }
        },
        into);
}

// [Outputs] is written only where it tells something: a key whose value differs from its
// default, or one already in the file whose text does not read as the value. So a file
// that never used the section, or a key as the user wrote it, stays as it was.
bool WritesKey(const TIniFile& ini, const TSettingKey& key, const TSettingValue& value,
               const TSettingValue& fallback) {
    if (key.Section != TSettingsSection::Outputs) return true;
    if (!ini.Get(SectionName(key.Section), key.Name)) return ValueText(value) != ValueText(fallback);
    TSettings probe;
    const TSettingValue read = ValueOf(probe, key.Field, key.Host);
    ReadKey(ini, key, read, fallback);
    return ValueText(read) != ValueText(value);
}

}  // namespace

std::int32_t ReadIniInteger(const std::string& text, std::int32_t fallback) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // The sign comes first, then the hexadecimal prefix: "-$10" is -16, "$-10" is junk.
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == n) {
        return fallback;  // no digits at all
    }
    std::uint64_t value = 0;
    if (hex) {
        int significant = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return fallback;
            }
            if (value == 0 && digit == 0) {
                continue;  // leading zeros are not significant
            }
            if (++significant > 8) {
                return fallback;
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        // Eight hexadecimal digits are a 32-bit pattern: $FFFFFFFF is -1.
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        if (negative) {
            bits = 0u - bits;
        }
        return static_cast<std::int32_t>(bits);
    }
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT32_MAX) + 1;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return fallback;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kLimit) {
            return fallback;
        }
    }
    if (!negative && value == kLimit) {
        return fallback;
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

TSettings Normalised(TSettings settings) {
    // The two transport buttons are exclusive: the second one set wins when both are on.
    settings.TCPRadioButton = settings.TCPRadioButton && !settings.UDPRadioButton;
    for (int& index : settings.ComboBox) {
        index = ItemIndexOrNone(index, SelectorItems().size());
    }
    for (int& protocol : settings.OutputProtocol) {
        if (!OutputProtocolFromIndex(protocol)) protocol = 0;
    }
    return settings;
}

TValueRef FindSetting(TSettings& settings, std::string_view section, std::string_view key) {
    for (const TSettingKey& entry : SettingKeys()) {
        if (SectionName(entry.Section) == section && entry.Name == key) {
            return ValueRefOf(ValueOf(settings, entry.Field, entry.Host));
        }
    }
    return {};
}

TSettings LoadSettings(const std::string& path, std::vector<std::string>* notes) {
    TSettings s;
    std::string text;
    if (ReadWholeFile(path, text) != FileReadResult::Read) {
        return s;
    }
    const TIniFile ini = TIniFile::Parse(text);
    TSettings defaults;
    for (const TSettingKey& key : SettingKeys()) {
        ReadKey(ini, key, ValueOf(s, key.Field, key.Host), ValueOf(defaults, key.Field, key.Host),
                notes);
    }
    NoteUnreadableOutputs(ini, s);
    return Normalised(s);
}

void SaveSettings(const std::string& path, const TSettings& s) {
    const std::string message = "Cannot write settings file " + FullPath(path);
    const fs::path target = SaveTarget(path, message);

    // A file that is there but cannot be read or written is not replaced: its lines
    // would be lost, and a read-only file is meant to stay as it is, for root too (who
    // may write any file, but a file without a write permission bit says it is not to be).
    if (const std::string refusal = UnwritableReason(target.string()); !refusal.empty()) {
        throw ESettingsWriteError(message + ": " + refusal + "; it is kept as it is.");
    }
    std::string text;
    const FileReadResult read = ReadWholeFile(target.string(), text);
    if (read == FileReadResult::Failed) {
        throw ESettingsWriteError(message + ": it cannot be read; it is kept as it is.");
    }
    TIniFile ini = TIniFile::Parse(text);

    TSettings values = s;
    TSettings defaults;
    for (const TSettingKey& key : SettingKeys()) {
        const TSettingValue value = ValueOf(values, key.Field, key.Host);
        if (!WritesKey(ini, key, value, ValueOf(defaults, key.Field, key.Host))) continue;
        ini.Set(SectionName(key.Section), key.Name, ValueText(value));
    }

    std::string why;
    if (!ReplaceFileAtomically(target.string(), ini.ToString(), &why)) {
        throw ESettingsWriteError(message + ": " + why);
    }
}

std::vector<std::string> RemoveStaleSaveFiles(const std::string& path) {
    fs::path beside = path;
    try {
        beside = SaveTarget(path, {});
    } catch (const ESettingsWriteError&) {
        // A link the save would refuse: only the folder the path itself names.
    }
    return RemoveStaleTemporaries(beside.string(), kStaleSaveSeconds);
}

}  // namespace tess

// The reading rules of hosts.ini's values (integers, 16-bit words, flags, strings, protocol
// names) and how the save writes each value.
#include "app/SettingValues.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "app/IniFile.h"
#include "model/OutputProtocol.h"
#include "app/Settings.h"

namespace tess {

namespace {

constexpr std::size_t kMaxStringLength = 2047;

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

}  // namespace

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
             const TSettingValue& fallback, std::vector<std::string>* notes) {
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

}  // namespace tess

// Command-line helpers shared by the tools.
#include "common/ToolArgs.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

#include <cctype>

namespace tools {

// Nothing is trimmed and no sign is accepted, so a blank, a "-5" or an empty text gives nullopt.
// The caller sees one failure for both a malformed text and a value outside the range.
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t low,
                                         std::int64_t high) {
    int base = 10;
    std::size_t start = 0;
    // A bare "0x" is too short for this branch, so it is read as decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // Twelve digits at most, leading zeros included, keep the sum below far inside 64 bits: even
    // twelve hex digits stay under 2^48, so the loop needs no overflow test.
    if (start >= text.size() || text.size() - start > 12) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            digit = std::tolower(c) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // For "0x1F" the value goes 0, 1, then 1 * 16 + 15 = 31.
        value = value * base + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<double> ParsePositive(const std::string& text, double high) {
    // Digits with at most one point; no signs, exponents or blanks.
    bool point = false;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." or an empty text must stop here, because std::stod throws on a text without
    // digits. Forms such as ".5" and "5." pass.
    if (!digits || text.size() > 16) return std::nullopt;
    const double value = std::stod(text);
    if (value <= 0.0 || value > high) return std::nullopt;
    return value;
}

std::int64_t IntegerOption(const std::string& option, const std::string& text,
                           std::int64_t low, std::int64_t high) {
    const auto value = ParseInteger(text, low, high);
    if (!value) {
        throw UsageError(option + ": '" + text + "' is not a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high));
    }
    return *value;
}

double PositiveOption(const std::string& option, const std::string& text, double high) {
    const auto value = ParsePositive(text, high);
    if (!value) {
        throw UsageError(option + ": '" + text + "' is not a number above 0 and up to " +
                         std::to_string(static_cast<long long>(high)));
    }
    return *value;
}

tess::Ipv4 AddressOption(const std::string& option, const std::string& text) {
    const auto address = tess::ParseDottedIpv4(text);
    if (!address) {
        throw UsageError(option + ": '" + text + "' is not a dotted IPv4 address (a.b.c.d)");
    }
    return *address;
}

Endpoint EndpointOption(const std::string& option, const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        throw UsageError(option + ": '" + text + "' is not ADDRESS:PORT");
    }
    Endpoint endpoint;
    endpoint.address = AddressOption(option, text.substr(0, colon));
    endpoint.port =
        static_cast<std::uint16_t>(IntegerOption(option, text.substr(colon + 1), 1, 65535));
    return endpoint;
}

bool IsLoopback(tess::Ipv4 address) { return (ntohl(address) >> 24) == 127; }

bool ArgReader::Next(std::string& option) {
    if (FIndex >= FArgc) return false;
    std::string word = FArgv[FIndex++];
    if (word.rfind("--", 0) != 0 || word.size() == 2) {
        throw UsageError("unexpected argument '" + word + "'");
    }
    // An inline value that the caller never took must not pass to this option.
    FInline.reset();
    // The first '=' splits the word, so "--fault=close-after=3" yields the option "--fault" and
    // the value "close-after=3".
    const auto equals = word.find('=');
    if (equals != std::string::npos) {
        FInline = word.substr(equals + 1);
        word.resize(equals);
    }
    FOption = word;
    option = word;
    return true;
}

std::string ArgReader::Value() {
    // An inline value wins, even an empty one as in "--name=". Otherwise the next word is consumed
    // whatever it looks like, a leading "--" included.
    if (FInline) {
        std::string value = *FInline;
        FInline.reset();
        return value;
    }
    if (FIndex >= FArgc) throw UsageError(FOption + " needs a value");
    return FArgv[FIndex++];
}

void ArgReader::NoValue() {
    if (FInline) throw UsageError(FOption + " takes no value");
}

}  // namespace tools

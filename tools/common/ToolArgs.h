// Command-line helpers shared by the tools: strict number parsing, address texts, usage errors.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Resolve.h"

namespace tools {

// A bad command line: the message says what is wrong; the tool prints it and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit codes of the tools.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Decimal digits only (or 0x and hex digits), within [low, high].
std::optional<std::int64_t> ParseInteger(const std::string& text, std::int64_t low,
                                         std::int64_t high);
// A plain decimal number such as 44, 0.5 or 10.25, within (0, high].
std::optional<double> ParsePositive(const std::string& text, double high);

// The same, throwing UsageError("<option>: <what is wrong>").
std::int64_t IntegerOption(const std::string& option, const std::string& text,
                           std::int64_t low, std::int64_t high);
double PositiveOption(const std::string& option, const std::string& text, double high);
tess::Ipv4 AddressOption(const std::string& option, const std::string& text);

// An IPv4 address with a port: "a.b.c.d:port".
struct Endpoint {
    tess::Ipv4 address = 0;  // network order
    std::uint16_t port = 0;
};
Endpoint EndpointOption(const std::string& option, const std::string& text);

// True for 127.0.0.0/8 (address in network order).
bool IsLoopback(tess::Ipv4 address);

// Walks argv: "--name value" and "--name=value" both work.
class ArgReader {
public:
    ArgReader(int argc, char** argv) : FArgc(argc), FArgv(argv) {}
    // The next option name ("--rate"), or false at the end. A non-option word is an error.
    bool Next(std::string& option);
    // The value of the current option; UsageError when it has none.
    std::string Value();
    // The current option carried "=value" although it takes none: UsageError.
    void NoValue();

private:
    int FArgc;
    char** FArgv;
    int FIndex = 1;
    std::string FOption;
    std::optional<std::string> FInline;
};

}  // namespace tools

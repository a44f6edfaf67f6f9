// Tests of the host-text rule that both transports use, and of the look-up beneath it.
#include "platform/Resolve.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tess {
namespace {

// Checks host-text resolution from a table: each row pairs a text with the dotted address it must
// give, or with nothing where it must be refused, and one parameterised test runs every row
// through ResolveHostText. A separate test calls LookupFirstIpv4 directly, without that rule in
// front of it.
struct HostTextCase {
    const char* name;
    const char* text;
    std::optional<const char*> address;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostTextCase.
void PrintTo(const HostTextCase& c, std::ostream* os) { *os << c.name; }

class HostTextTest : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HostTextTest, GivesTheAddressOrNothing) {
    const HostTextCase& c = GetParam();
    const std::optional<Ipv4> address = ResolveHostText(c.text);
    // Ends the case on a mismatch, so past here a present address implies a present expected one.
    // The quotes make a trailing blank visible.
    ASSERT_EQ(address.has_value(), c.address.has_value()) << '"' << c.text << '"';
    if (address) {
        EXPECT_EQ(Ipv4ToText(*address), *c.address);
    }
}

// The row names become test names, so they must be unique and without blanks or punctuation. Read
// as octal, 071 would give 57; as one number, 2130706433 is 127 * 2^24 + 1, or 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostTextTest,
    ::testing::Values(
        HostTextCase{"EmptyIsNoAddress", "", std::nullopt},
        HostTextCase{"AnyAddressWouldReachThisMachine", "0.0.0.0", std::nullopt},
        HostTextCase{"AnyAddressWithLeadingZeros", "000.0.00.0", std::nullopt},
        HostTextCase{"DottedAddress", "127.0.0.71", "127.0.0.71"},
        HostTextCase{"LeadingZerosAreDecimal", "127.000.000.071", "127.0.0.71"},
        HostTextCase{"Broadcast", "255.255.255.255", "255.255.255.255"},
        HostTextCase{"LocalhostLowerCase", "localhost", "127.0.0.1"},
        HostTextCase{"LocalhostUpperCase", "LOCALHOST", "127.0.0.1"},
        HostTextCase{"LocalhostMixedCase", "LocalHost", "127.0.0.1"},
        // Forms a resolver would take for an address the text does not show.
        HostTextCase{"ShortForm", "127.1", std::nullopt},
        HostTextCase{"ThreeParts", "127.0.71", std::nullopt},
        HostTextCase{"OneNumber", "2130706433", std::nullopt},
        HostTextCase{"Hexadecimal", "0x7f.0.0.1", std::nullopt},
        HostTextCase{"FourDigits", "127.0.0.0071", std::nullopt},
        HostTextCase{"DigitFirstIsNeverLookedUp", "1abc", std::nullopt},
        HostTextCase{"NumberAbove255", "127.0.0.256", std::nullopt},
        HostTextCase{"TrailingDot", "127.0.0.71.", std::nullopt},
        HostTextCase{"TrailingBlank", "127.0.0.71 ", std::nullopt},
        HostTextCase{"NameThatDoesNotResolve", "no-such-host..invalid", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a name the machine knows itself, so the look-up never leaves it.
TEST(LookupFirstIpv4, GivesTheFirstIpv4AddressOfAName) {
    const std::optional<Ipv4> address = LookupFirstIpv4("localhost");
    ASSERT_TRUE(address.has_value());
    // With position 0, rfind tests only the start, so any 127.x.x.x address passes.
    EXPECT_EQ(Ipv4ToText(*address).rfind("127.", 0), 0u) << Ipv4ToText(*address);
    EXPECT_FALSE(LookupFirstIpv4("").has_value());
}

}  // namespace
}  // namespace tess

// The server with [Outputs]: what cannot be used is said once at start, the CID file, the
// figures heading of a host sent as sACN.
#include <filesystem>
#include <string>

#include "server/ServerTest.h"

namespace tess::test {
namespace {

using ServerOutputs = ServerTest;

// Without a line break find() gives npos, and substr() then returns the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// QuietIni() chooses UDP for the window, so hosts B and C are expected to fall back to UDP when
// their own entries are refused.
TEST_F(ServerOutputs, AnUnreadableValueIsSaidOnceAndThatHostKeepsTheWindowsTransport) {
    Start(QuietIni() + "[Outputs]\nProtocolB=sACM\nProtocolC=Art-Net\nUniverseC=32767\n");
    int said = 0;
    for (const std::string& message : FFront.messages) {
        // Each comparison adds 0 or 1. A total of 2 together with exactly two messages means that
        // each bad value is named once and nothing else is said.
        said += message.find("ProtocolB=\"sACM\"") != std::string::npos;
        said += message.find("UniverseC=32767") != std::string::npos;
    }
    EXPECT_EQ(said, 2);
    EXPECT_EQ(FFront.messages.size(), 2u);
    EXPECT_EQ(FirstLine(FiguresText(*FServer, 2)), "Host B: 127.0.0.72 (UDP)");
    EXPECT_EQ(FirstLine(FiguresText(*FServer, 3)), "Host C: 127.0.0.73 (UDP)");
    // No sACN: no CID made.
    EXPECT_FALSE(std::filesystem::exists(FFolder.File("sacn-cid.txt")));
}

// Host A carries DMX1 and DMX2, so it takes two universes in a row: UniverseA=9 gives 9 and 10.
TEST_F(ServerOutputs, AnSacnHostSaysWhatRunsAndTheCidIsKeptBesideTheSettings) {
    Start(QuietIni() + "[Outputs]\nProtocolA=sACN\nUniverseA=9\n");
    EXPECT_TRUE(FFront.messages.empty());
    EXPECT_EQ(FirstLine(FiguresText(*FServer, 1)),
              "Host A: sACN universes 9 and 10 to 127.0.0.71, unicast; no acknowledgement in "
              "this protocol");
    // Checked before the first tick, so the file must come from start-up and not from sending.
    EXPECT_TRUE(std::filesystem::exists(FFolder.File("sacn-cid.txt")));
    FServer->tmrSendTimer();
}

TEST_F(ServerOutputs, AnAddressToSendFromThatIsNotThereIsSaidAtStart) {
    Start(QuietIni() + "[Outputs]\nInterface=198.18.255.254\n");
    ASSERT_EQ(FFront.messages.size(), 1u);
    EXPECT_EQ(FFront.messages[0], "The address to send from, 198.18.255.254, is not on this "
                                  "computer: nothing is sent until it is back.");
    // The figures must go on saying why nothing is sent, since the message is shown at start only.
    const std::string text = FiguresText(*FServer, 1);
    EXPECT_NE(text.find("\nSending from 198.18.255.254: that address is not on this computer, "
                        "so nothing is sent\n"),
              std::string::npos)
        << text;
    FServer->tmrSendTimer();  // nothing sent, no fault
    EXPECT_TRUE(FFront.reports.empty());
}

}  // namespace
}  // namespace tess::test

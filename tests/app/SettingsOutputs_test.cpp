// [Outputs] in hosts.ini: absent unless used, each key's edge values, and unusable values said
// once with the host kept on the window's transport.
#include "app/OutputSettings.h"
#include "app/Settings.h"

#include "TempFolder.h"
#include "common/DefaultHostsIni.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tess {
namespace {

using test::kDefaultHostsIni;
using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Follows the [Outputs] values from file text through LoadSettings into TSettings, and from there
// through PlanOutputs into what each host runs. LoadFrom appends the section to the default file,
// so a test states just the output keys. Loading keeps values as they are, even ones that cannot
// be used; PlanOutputs judges them and reports each refusal in a sentence. The save tests compare
// whole files, because SaveSettings must leave alone whatever the user did not change.
class SettingsOutputs : public ::testing::Test {
protected:
    TSettings LoadFrom(const std::string& outputs) {
        WriteText(FPath, std::string(kDefaultHostsIni) + "[Outputs]\n" + outputs);
        return LoadSettings(FPath);
    }
    TempFolder FFolder;
    std::string FPath = FFolder.File("hosts.ini");
};

TEST_F(SettingsOutputs, AFileThatNeverUsedTheSectionStaysByteIdentical) {
    WriteText(FPath, kDefaultHostsIni);
    // Loaded and saved with nothing changed, so the defaults filled in for the missing section
    // must not find their way into the file.
    SaveSettings(FPath, LoadSettings(FPath));
    EXPECT_EQ(ReadText(FPath), kDefaultHostsIni);
    EXPECT_EQ(ReadText(FPath).find("[Outputs]"), std::string::npos);
}

TEST_F(SettingsOutputs, DefaultsAreWindowTransportUniversesOneThreeFiveSevenAndNoInterface) {
    const TSettings s = LoadSettings(FPath);  // no file at all
    for (std::size_t h = 0; h < 4; ++h) {
        EXPECT_EQ(s.OutputProtocol[h], 0);
        // Hosts 0 to 3 start at 1 + 2 * h, which is 1, 3, 5 and 7.
        EXPECT_EQ(s.OutputUniverse[h], static_cast<std::int32_t>(1 + 2 * h));
        EXPECT_TRUE(s.OutputUnreadable[h].empty());
    }
    EXPECT_EQ(s.OutputInterface, "");
    EXPECT_TRUE(PlanOutputs(s).Report.empty());
}

TEST_F(SettingsOutputs, OneChangedValueWritesOnlyThatKeyInANewSection) {
    WriteText(FPath, kDefaultHostsIni);
    TSettings s = LoadSettings(FPath);
    // Index 2 is host C. The field is a plain int, so the enum value has to be cast.
    s.OutputProtocol[2] = static_cast<int>(TOutputProtocol::ArtNet);
    SaveSettings(FPath, s);
    // UniverseC is not written, since it still has its default of 5. The new section goes after
    // the existing text, with a blank line before it.
    EXPECT_EQ(ReadText(FPath), std::string(kDefaultHostsIni) + "\n[Outputs]\nProtocolC=Art-Net\n");
    const TSettings back = LoadSettings(FPath);
    EXPECT_EQ(back.OutputProtocol, s.OutputProtocol);
    // Back to the default: the key stays, emptied, so the next start reads the default.
    s.OutputProtocol[2] = 0;
    // The key is in the file by now, so this save has to overwrite Art-Net; leaving out a default
    // value, as for a new key, would let the old choice return at the next start.
    SaveSettings(FPath, s);
    EXPECT_EQ(ReadText(FPath), std::string(kDefaultHostsIni) + "\n[Outputs]\nProtocolC=\n");
    EXPECT_EQ(LoadSettings(FPath).OutputProtocol[2], 0);
}

TEST_F(SettingsOutputs, EveryKeyRoundTrips) {
    TSettings s;
    s.OutputProtocol = {1, 2, 3, 0};
    // 0 and -7 are stored and read back unchanged: loading and saving do not check the range,
    // PlanOutputs does.
    s.OutputUniverse = {63998, 1, 0, -7};
    s.OutputInterface = "198.18.0.1";
    SaveSettings(FPath, s);
    const TSettings back = LoadSettings(FPath);
    EXPECT_EQ(back.OutputProtocol, s.OutputProtocol);
    EXPECT_EQ(back.OutputUniverse, s.OutputUniverse);
    EXPECT_EQ(back.OutputInterface, s.OutputInterface);
    const std::string text = ReadText(FPath);
    // In the file a protocol is its name and not its number, so 1 is written as sACN and 2 as sACN
    // multicast.
    EXPECT_NE(text.find("ProtocolA=sACN\n"), std::string::npos);
    EXPECT_NE(text.find("ProtocolB=sACN multicast\n"), std::string::npos);
    EXPECT_NE(text.find("Interface=198.18.0.1\n"), std::string::npos);
}

TEST_F(SettingsOutputs, FindSettingGivesTheFields) {
    TSettings s;
    // Compares addresses, so the result must point into s itself. The key's last letter gives the
    // index: B is 1 and D is 3.
    EXPECT_EQ(std::get<int*>(FindSetting(s, "Outputs", "ProtocolB")), &s.OutputProtocol[1]);
    EXPECT_EQ(std::get<int*>(FindSetting(s, "Outputs", "UniverseD")), &s.OutputUniverse[3]);
    EXPECT_EQ(std::get<std::string*>(FindSetting(s, "Outputs", "Interface")), &s.OutputInterface);
}

// Each key's edge values, as the plan takes them.
TEST_F(SettingsOutputs, EdgeValues) {
    struct TCase {
        const char* Lines;
        TOutputProtocol Runs;      // host A
        std::int32_t First;        // host A's first universe when it runs a protocol
        bool Said;                 // one sentence in the start-up report
    };
    // sACN accepts a first universe from 1 to 63998 and Art-Net from 0 to 32766, and the rows
    // stand on both sides of each limit. Protocol names must match in case, so "sacn" is refused,
    // though blanks around them are dropped. 99999 goes unreported where no protocol is chosen.
    // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, a valid universe, so it must be
    // refused and not wrapped.
    const TCase cases[] = {
        {"ProtocolA=sACN\nUniverseA=1\n", TOutputProtocol::Sacn, 1, false},
        {"ProtocolA=sACN\nUniverseA=63998\n", TOutputProtocol::Sacn, 63998, false},
        {"ProtocolA=sACN\nUniverseA=63999\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=sACN\nUniverseA=0\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=sACN multicast\nUniverseA=$10\n", TOutputProtocol::SacnMulticast, 16, false},
        {"ProtocolA=Art-Net\nUniverseA=0\n", TOutputProtocol::ArtNet, 0, false},
        {"ProtocolA=Art-Net\nUniverseA=32766\n", TOutputProtocol::ArtNet, 32766, false},
        {"ProtocolA=Art-Net\nUniverseA=32767\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=Art-Net\nUniverseA=-1\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=  Art-Net  \n", TOutputProtocol::ArtNet, 1, false},
        {"ProtocolA=\nUniverseA=99999\n", TOutputProtocol::WindowTransport, 0, false},
        {"ProtocolA=sacn\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=TCP\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=sACN\nUniverseA=one\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=sACN\nUniverseA=\n", TOutputProtocol::WindowTransport, 0, true},
        {"ProtocolA=sACN\nUniverseA=4294967297\n", TOutputProtocol::WindowTransport, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lines);
        const TOutputPlan plan = PlanOutputs(LoadFrom(c.Lines));
        EXPECT_EQ(plan.Hosts[0].Protocol, c.Runs);
        // A host on the window's transport has no universe in use, so the row's 0 is a filler
        // there and is not compared.
        if (c.Runs != TOutputProtocol::WindowTransport) {
            EXPECT_EQ(plan.Hosts[0].FirstUniverse, c.First);
        }
        EXPECT_EQ(plan.Report.size(), c.Said ? 1u : 0u);
        // The keys of host A must not affect hosts B, C and D, whichever way A's row turns out.
        for (std::size_t h = 1; h < 4; ++h) {
            EXPECT_EQ(plan.Hosts[h].Protocol, TOutputProtocol::WindowTransport);
        }
    }
}

TEST_F(SettingsOutputs, InterfaceEdgeValues) {
    struct TCase {
        const char* Line;
        const char* Runs;
        bool Said;
    };
    // The address must be four full decimal parts, each up to 255. That rules out 256, a device
    // name such as eth0, and the short form 127.1 that some address parsers accept. A refused
    // value runs as an empty interface and gives one report line.
    const TCase cases[] = {
        {"Interface=\n", "", false},
        {"Interface=127.0.0.2\n", "127.0.0.2", false},
        {"Interface=  198.18.0.1 \n", "198.18.0.1", false},
        {"Interface=255.255.255.255\n", "255.255.255.255", false},
        {"Interface=198.18.0.256\n", "", true},
        {"Interface=eth0\n", "", true},
        {"Interface=127.1\n", "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const TOutputPlan plan = PlanOutputs(LoadFrom(c.Line));
        EXPECT_EQ(plan.Interface, c.Runs);
        EXPECT_EQ(plan.Report.size(), c.Said ? 1u : 0u);
    }
}

// One sentence for an unreadable value, naming it and the host; the other hosts untouched;
// the value left in the file as written.
TEST_F(SettingsOutputs, AnUnreadableValueIsSaidOnceAndTheHostKeepsTheWindowsTransport) {
    // Host B has the misspelt protocol; host C is valid and shows that one bad value does not stop
    // the others.
    const std::string lines = "ProtocolB=sACM\nProtocolC=Art-Net\nUniverseC=9\n";
    const TSettings s = LoadFrom(lines);
    const TOutputPlan plan = PlanOutputs(s);
    ASSERT_EQ(plan.Report.size(), 1u);
    EXPECT_NE(plan.Report[0].find("ProtocolB=\"sACM\""), std::string::npos) << plan.Report[0];
    EXPECT_NE(plan.Report[0].find("host B is sent by the window's transport"), std::string::npos);
    EXPECT_EQ(plan.Hosts[1].Protocol, TOutputProtocol::WindowTransport);
    EXPECT_EQ(plan.Hosts[2].Protocol, TOutputProtocol::ArtNet);
    EXPECT_EQ(plan.Hosts[2].FirstUniverse, 9);
    // The save gets settings in which ProtocolB could not be read. It must not replace the user's
    // text with the default, so the mistake stays there to be corrected.
    const std::string before = ReadText(FPath);
    SaveSettings(FPath, s);
    EXPECT_EQ(ReadText(FPath), before);
}

TEST_F(SettingsOutputs, ChoicesDifferFromWhatRuns) {
    TSettings s;
    s.OutputProtocol[0] = 1;
    // The plan holds what was chosen at this moment; the changes to s below do not reach it, which
    // is what makes the comparison meaningful.
    const TOutputPlan running = PlanOutputs(s);
    EXPECT_FALSE(OutputChoicesDiffer(s, running));
    s.OutputUniverse[0] = 11;
    EXPECT_TRUE(OutputChoicesDiffer(s, running));
    // Puts the universe back to its default of 1, so that the interface alone makes the next
    // comparison differ.
    s.OutputUniverse[0] = 1;
    s.OutputInterface = "127.0.0.9";
    EXPECT_TRUE(OutputChoicesDiffer(s, running));
    s.OutputInterface.clear();
    s.OutputUniverse[1] = 40;  // host B runs by the window's transport: no universe to differ
    EXPECT_FALSE(OutputChoicesDiffer(s, running));
}

}  // namespace
}  // namespace tess

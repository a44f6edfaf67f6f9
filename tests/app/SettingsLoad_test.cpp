// Loading hosts.ini: defaults, the numeric wrap, booleans, strings, the radio pair, selectors.
#include "app/Settings.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tess {
namespace {

using test::TempFolder;
using test::WriteText;

// Writes small hosts.ini texts to a temporary folder, reads them back through LoadSettings and
// checks the settings that come out. Load is the path nearly every test takes: it puts the text at
// FPath and loads that same file, so a test can save to FPath and load again. A key that is absent
// or has an unusable number must leave its default, which ExpectDefaults spells out. The last test
// feeds random bytes and checks that the selectors stay in range.
class SettingsLoad : public ::testing::Test {
protected:
    // Each call writes FPath anew before reading it, so a test may call this several times in a
    // row, as the table of transport buttons does.
    TSettings Load(const std::string& text) {
        WriteText(FPath, text);
        return LoadSettings(FPath);
    }
    // Must stay above FPath: members are initialised in the order they are declared, and FPath's
    // initialiser calls FFolder.File.
    TempFolder FFolder;
    std::string FPath = FFolder.File("hosts.ini");
};

// The defaults are written out as literals, so a changed default in TSettings fails here.
// EditClient is the exception: it is compared with a freshly made TSettings.
void ExpectDefaults(const TSettings& s) {
    const TSettings d;
    EXPECT_EQ(s.TmrFriq, 20);
    EXPECT_EQ(s.PacketSize, 1028);
    EXPECT_EQ(s.Port, 20000);
    EXPECT_EQ(s.portUDPClient, 20001);
    EXPECT_EQ(s.portUDPServer, 20002);
    EXPECT_TRUE(s.TCPRadioButton);
    EXPECT_FALSE(s.UDPRadioButton);
    EXPECT_EQ(s.mainFormTop, 100);
    EXPECT_EQ(s.mainFormLeft, 100);
    EXPECT_EQ(s.EditClient, d.EditClient);
    EXPECT_EQ(s.ComboBox, (std::array<int, 4>{1, 3, 5, 7}));
    EXPECT_EQ(s.CheckBox, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(s.EditName, (std::array<std::string, 4>{"No Name A", "No Name B", "No Name C",
                                                       "No Name D"}));
}

TEST_F(SettingsLoad, MissingOrUnreadableFileGivesDefaults) {
    // Three ways to have nothing to read: no such file, a path that opens no file, and a file with
    // no text. None may throw, and each must give the full set of defaults.
    ExpectDefaults(LoadSettings(FFolder.File("absent.ini")));
    ExpectDefaults(LoadSettings(FFolder.Path().string()));  // a folder, not a file
    ExpectDefaults(Load(""));
}

TEST_F(SettingsLoad, ReadsEveryKey) {
    // Apart from CheckBoxB, the numbers, buttons and names here differ from their defaults, so a
    // key that is not read shows up as a wrong value. CheckBoxC=5 and CheckBoxD=-1 show that a
    // non-zero integer means on, and EditNameB= shows that an empty string is a value and does not
    // bring back the default.
    const TSettings s = Load(
        "[MainData]\nTmrFriq=25\nPacketSize=512\nPort=3000\nportUDPClient=3001\n"
        "portUDPServer=3002\nTCPRadioButton=0\nUDPRadioButton=1\nmainFormTop=-20\n"
        "mainFormLeft=640\n"
        "[Hosts]\nEditClientA=127.0.0.1\nEditClientB=127.0.0.2\nEditClientC=host-c\n"
        "EditClientD=\n"
        "[Universal]\nComboBoxA=0\nComboBoxB=7\nComboBoxC=2\nComboBoxD=6\n"
        "[Sending]\nCheckBoxA=1\nCheckBoxB=0\nCheckBoxC=5\nCheckBoxD=-1\n"
        "[Names]\nEditNameA=Stage left\nEditNameB=\nEditNameC=C\nEditNameD=D\n");
    EXPECT_EQ(s.TmrFriq, 25);
    EXPECT_EQ(s.PacketSize, 512);
    EXPECT_EQ(s.Port, 3000);
    EXPECT_EQ(s.portUDPClient, 3001);
    EXPECT_EQ(s.portUDPServer, 3002);
    EXPECT_FALSE(s.TCPRadioButton);
    EXPECT_TRUE(s.UDPRadioButton);
    EXPECT_EQ(s.mainFormTop, -20);
    EXPECT_EQ(s.mainFormLeft, 640);
    EXPECT_EQ(s.EditClient, (std::array<std::string, 4>{"127.0.0.1", "127.0.0.2", "host-c", ""}));
    EXPECT_EQ(s.ComboBox, (std::array<int, 4>{0, 7, 2, 6}));
    EXPECT_EQ(s.CheckBox, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(s.EditName, (std::array<std::string, 4>{"Stage left", "", "C", "D"}));
}

TEST_F(SettingsLoad, NumericSettingsKeepTheirLow16Bits) {
    // The text is first read as a 32-bit integer and then cut to 16 bits: 70000 - 65536 = 4464,
    // 65536 becomes 0, and both -1 and $FFFFFFFF become 65535.
    const TSettings s = Load(
        "[MainData]\nPort=70000\nPacketSize=0x20\nTmrFriq=-1\nportUDPClient=$FFFFFFFF\n"
        "portUDPServer=65536\n");
    EXPECT_EQ(s.Port, 4464);
    EXPECT_EQ(s.PacketSize, 32);
    EXPECT_EQ(s.TmrFriq, 65535);
    EXPECT_EQ(s.portUDPClient, 65535);
    EXPECT_EQ(s.portUDPServer, 0);
}

TEST_F(SettingsLoad, BadNumbersGiveTheirDefaults) {
    // These fail before any cut to 16 bits. 4294967296 does not fit 32 bits, so Port is 20000 and
    // not the 0 its low bits would give; $123456789 has nine hexadecimal digits, one too many.
    const TSettings s = Load(
        "[MainData]\nPort=4294967296\nPacketSize=\nTmrFriq=20ms\nmainFormTop=yes\n"
        "mainFormLeft=$123456789\n");
    EXPECT_EQ(s.Port, 20000);
    EXPECT_EQ(s.PacketSize, 1028);
    EXPECT_EQ(s.TmrFriq, 20);
    EXPECT_EQ(s.mainFormTop, 100);
    EXPECT_EQ(s.mainFormLeft, 100);
}

TEST_F(SettingsLoad, BooleansAreIntegersWithTheirDefaults) {
    // The words yes and true are no integers, so they give the default, off. $1 and 0x0 are read
    // by the same integer rule as the other numbers.
    const TSettings s = Load("[Sending]\nCheckBoxA=yes\nCheckBoxB=true\nCheckBoxC=$1\nCheckBoxD=0x0\n");
    EXPECT_EQ(s.CheckBox, (std::array<bool, 4>{false, false, true, false}));
    // A non-integer TCP value keeps its default, on.
    EXPECT_TRUE(Load("[MainData]\nTCPRadioButton=no\n").TCPRadioButton);
}

TEST_F(SettingsLoad, TransportButtonsFollowThePairRule) {
    struct TCase {
        const char* tcp;
        const char* udp;
        bool tcpOn;
        bool udpOn;
    };
    // Each row gives the two texts and the pair expected after loading. Both on is never a result:
    // 1/1 ends as UDP alone, while 0/0 stays with neither on.
    const TCase cases[] = {
        {"1", "0", true, false},
        {"0", "1", false, true},
        {"0", "0", false, false},  // neither on: the program sends over UDP
        {"1", "1", false, true},   // UDP is set last and wins
        {"7", "0", true, false},
        {"1", "2", false, true},
    };
    for (const TCase& c : cases) {
        const TSettings s = Load(std::string("[MainData]\nTCPRadioButton=") + c.tcp +
                                 "\nUDPRadioButton=" + c.udp + "\n");
        EXPECT_EQ(s.TCPRadioButton, c.tcpOn) << c.tcp << "/" << c.udp;
        EXPECT_EQ(s.UDPRadioButton, c.udpOn) << c.tcp << "/" << c.udp;
    }
}

TEST_F(SettingsLoad, SelectorOutsideTheItemsSelectsNothing) {
    // The items are 0 to 7, so -1, 8 and 9 select nothing and load as -1. ComboBoxD=junk is
    // another matter: it is no integer, so it gives that selector's default, 7.
    const TSettings s = Load("[Universal]\nComboBoxA=-1\nComboBoxB=9\nComboBoxC=8\nComboBoxD=junk\n");
    EXPECT_EQ(s.ComboBox, (std::array<int, 4>{-1, -1, -1, 7}));
}

TEST_F(SettingsLoad, StringsAreHeldUpTo2047Bytes) {
    // This one is exactly at the limit and must come back whole, which pins the limit at 2047 and
    // not 2046.
    const std::string at(2047, 'a');
    const std::string past(3000, 'b');
    // A cut that would fall inside a UTF-8 sequence ends before it instead.
    const std::string utf8 = std::string(2046, 'c') + "\xC3\xA9" + "tail";
    const TSettings s = Load("[Names]\nEditNameA=" + at + "\nEditNameB=" + past +
                             "\nEditNameC=" + utf8 + "\n[Hosts]\nEditClientA=" + past + "\n");
    EXPECT_EQ(s.EditName[0], at);
    EXPECT_EQ(s.EditName[1], std::string(2047, 'b'));
    EXPECT_EQ(s.EditName[2], std::string(2046, 'c'));
    EXPECT_EQ(s.EditClient[0], std::string(2047, 'b'));
    EXPECT_EQ(s.EditName[3], "No Name D");
}

// Values the save could not write back as read (found by fuzzing the load-save-load
// round trip): a lone CR inside a line, and a 2047-byte cut that ends in a blank.
TEST_F(SettingsLoad, StringsReadAsTheSaveWritesThem) {
    // Byte 2047 is the blank before "tail". The cut leaves it at the end, and it has to be dropped
    // too, since a trailing blank would not survive being saved and read again.
    const std::string blankAtCut = std::string(2046, 'n') + " tail";
    const TSettings first =
        Load("[Hosts]\nEditClientA=a\rb\n[Names]\nEditNameA=" + blankAtCut + "\n");
    EXPECT_EQ(first.EditClient[0], "a");
    EXPECT_EQ(first.EditName[0], std::string(2046, 'n'));
    // Saving over the same file and loading it again must change nothing: what the first load gave
    // is already in the form the file can hold.
    SaveSettings(FPath, first);
    const TSettings again = LoadSettings(FPath);
    EXPECT_EQ(again.EditClient[0], first.EditClient[0]);
    EXPECT_EQ(again.EditName[0], first.EditName[0]);
}

TEST_F(SettingsLoad, MessyFileStillReads) {
    // One text with a byte order mark, a comment, CRLF line ends, names in other cases, blanks
    // around key and value, a line that is no key, and no line end after the last key. 0x4E21 is
    // 20001, one more than Port's default, so the check cannot pass by falling back.
    const TSettings s = Load(
        "\xEF\xBB\xBF; edited by hand\r\n"
        "[maindata]\r\n"
        "  port = 0x4E21 \r\n"
        "garbage line\r\n"
        "[SENDING]\r\n"
        "checkboxb=1");
    EXPECT_EQ(s.Port, 20001);
    EXPECT_TRUE(s.CheckBox[1]);
}

TEST_F(SettingsLoad, ArbitraryBytesNeverCrashTheReader) {
    // The fixed seed gives the same texts on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(2024);
    const std::string pieces[] = {"[MainData]", "[Names]", "[Universal]", "Port=", "ComboBoxA=",
                                  "EditNameA=", "\r\n", "\n", "=", "$", "-", "0x", ";", "[", "]"};
    for (int round = 0; round < 300; ++round) {
        std::string junk;
        const int parts = static_cast<int>(random() % 40);
        for (int i = 0; i < parts; ++i) {
            // About half the parts are real pieces of the format, so that the junk often gets past
            // the section and key matching; the rest are single bytes of any value, zero included.
            if (random() % 2) {
                junk += pieces[random() % std::size(pieces)];
            } else {
                junk += static_cast<char>(random() % 256);
            }
        }
        const TSettings s = Load(junk);
        // The selectors are used as item indexes, so whatever the file holds they must be -1 or 0
        // to 7.
        for (int index : s.ComboBox) {
            EXPECT_TRUE(index >= -1 && index <= 7) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tess

// The ordered INI document: reading any text, and changing values without disturbing it.
#include "app/IniFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace tess {
namespace {

// Checks the INI document through its text: Parse reads it, Get looks up a value, Set changes or
// adds one, and ToString writes everything back. Lookups are lenient about spaces and ASCII case,
// and a missing section or key gives no value rather than an empty one. The other concern is
// preservation: a change touches only its own line or adds new ones, so comments, order, line
// endings and unparsed lines survive.
TEST(IniFile, ReadsSectionsKeysAndValuesTrimmed) {
    const TIniFile ini = TIniFile::Parse(
        "; leading comment\n"
        "orphan=before any section\n"
        "[ Hosts ]  trailing text\n"
        "  EditClientA  =  127.0.0.10  \n"
        "EditClientB=\n"
        "no equals sign here\n"
        ";EditClientC=commented out\n"
        "\tEditNameA\t=\ta = b \t\n"
        "[Names]\n"
        "EditNameA=Bob\n");
    EXPECT_EQ(ini.Get("Hosts", "EditClientA"), "127.0.0.10");
    // A key with nothing after the equals sign exists with an empty value, unlike the missing keys
    // below.
    EXPECT_EQ(ini.Get("Hosts", "EditClientB"), "");
    // Only the first equals sign splits the line, so the value keeps its own.
    EXPECT_EQ(ini.Get("Hosts", "EditNameA"), "a = b");
    EXPECT_EQ(ini.Get("Hosts", "EditClientC"), std::nullopt);
    EXPECT_EQ(ini.Get("Hosts", "no equals sign here"), std::nullopt);
    EXPECT_EQ(ini.Get("Names", "EditNameA"), "Bob");
    EXPECT_EQ(ini.Get("Names", "EditClientA"), std::nullopt);
    // A key ahead of the first header belongs to no section, and an empty section name does not
    // reach it either.
    EXPECT_EQ(ini.Get("", "orphan"), std::nullopt);
    EXPECT_EQ(ini.Get("Missing", "EditNameA"), std::nullopt);
}

TEST(IniFile, NamesMatchWithoutRegardToAsciiCase) {
    TIniFile ini = TIniFile::Parse("[maindata]\nPORT=1\n");
    EXPECT_EQ(ini.Get("MainData", "Port"), "1");
    EXPECT_EQ(ini.Get("MAINDATA", "port"), "1");
    ini.Set("MainData", "port", "2");
    // Only the value changes; the section and key keep the spelling they had in the text.
    EXPECT_EQ(ini.ToString(), "[maindata]\nPORT=2\n");
    // Only ASCII letters fold: these are different names.
    EXPECT_EQ(TIniFile::Parse("[\xC3\x84]\nk=1\n").Get("\xC3\xA4", "k"), std::nullopt);
}

TEST(IniFile, FirstOfRepeatedSectionsAndKeysCounts) {
    TIniFile ini = TIniFile::Parse("[S]\nk=1\nk=2\n[S]\nk=3\nj=4\n");
    EXPECT_EQ(ini.Get("S", "k"), "1");
    // The second [S] is not merged into the first, so a key found only there stays hidden.
    EXPECT_EQ(ini.Get("S", "j"), std::nullopt);
    ini.Set("S", "k", "9");
    EXPECT_EQ(ini.ToString(), "[S]\nk=9\nk=2\n[S]\nk=3\nj=4\n");
}

TEST(IniFile, LineEndingsAndMissingFinalNewline) {
    const std::string crlf = "[S]\r\na=1\r\nb=2";
    TIniFile ini = TIniFile::Parse(crlf);
    EXPECT_EQ(ini.Get("S", "a"), "1");
    EXPECT_EQ(ini.Get("S", "b"), "2");
    EXPECT_EQ(ini.ToString(), crlf);  // unchanged text comes back byte for byte
    ini.Set("S", "c", "3");
    ini.Set("T", "d", "4");
    // The last line had no ending, so it gets one before c is added; otherwise the two would run
    // together. The new section follows a blank line, and the added lines use CRLF like the first
    // line.
    EXPECT_EQ(ini.ToString(), "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n[T]\r\nd=4\r\n");

    // Mixed endings are each kept; added lines take the first one's.
    TIniFile mixed = TIniFile::Parse("[S]\na=1\r\n");
    mixed.Set("S", "b", "2");
    EXPECT_EQ(mixed.ToString(), "[S]\na=1\r\nb=2\n");
}

TEST(IniFile, ByteOrderMarkIsKeptAndDoesNotHideTheFirstSection) {
    TIniFile ini = TIniFile::Parse("\xEF\xBB\xBF[S]\na=1\n");
    // With the mark taken as part of the line, the header would not start with a bracket and the
    // section would be lost.
    EXPECT_EQ(ini.Get("S", "a"), "1");
    ini.Set("S", "a", "2");
    EXPECT_EQ(ini.ToString(), "\xEF\xBB\xBF[S]\na=2\n");
}

TEST(IniFile, SetReplacesInPlaceKeepingEverythingElse) {
    const std::string before =
        "; settings\n"
        "[A]\n"
        "x = 1   \n"
        "; about y\n"
        "y=2\n"
        "\n"
        "; about B\n"
        "[B]\n"
        "z=3\n";
    TIniFile ini = TIniFile::Parse(before);
    // Finds "x" in [A] despite the other case. The spaces around the equals sign stay, while those
    // after the old value go: "x = 1   " becomes "x = 10".
    ini.Set("a", "X", "10");
    ini.Set("A", "new", "n");  // after A's last key, before the blank line and B's comment
    // An empty value keeps the key as "z=" and does not remove the line.
    ini.Set("B", "z", "");
    ini.Set("C", "w", "c");
    EXPECT_EQ(ini.ToString(),
              "; settings\n"
              "[A]\n"
              "x = 10\n"
              "; about y\n"
              "y=2\n"
              "new=n\n"
              "\n"
              "; about B\n"
              "[B]\n"
              "z=\n"
              "\n"
              "[C]\n"
              "w=c\n");
}

TEST(IniFile, KeyAddedToEmptySectionFollowsItsHeader) {
    TIniFile ini = TIniFile::Parse("[A]\n\n[B]\nk=1\n");
    // With no key to follow, the line goes directly below the header, before the blank line that
    // separates [B].
    ini.Set("A", "k", "0");
    EXPECT_EQ(ini.ToString(), "[A]\nk=0\n\n[B]\nk=1\n");
}

TEST(IniFile, NewDocumentSeparatesSectionsByABlankLine) {
    TIniFile ini;
    ini.Set("A", "a", "1");
    ini.Set("A", "b", "2");
    ini.Set("B", "c", "3");
    EXPECT_EQ(ini.ToString(), "[A]\na=1\nb=2\n\n[B]\nc=3\n");
}

// A value is cut at its first CR or LF, so "Ann\nEve" is stored as "Ann" and a value that starts
// with a line break becomes empty. Without the cut, the first value here would write a [MainData]
// section of its own.
TEST(IniFile, ValueWithLineBreakCannotAddLines) {
    TIniFile ini;
    ini.Set("Names", "EditNameA", "Bob\r\n[MainData]\r\nPort=1");
    ini.Set("Names", "EditNameB", "Ann\nEve");
    ini.Set("Names", "EditNameC", "\nlost");
    EXPECT_EQ(ini.ToString(), "[Names]\nEditNameA=Bob\nEditNameB=Ann\nEditNameC=\n");
    EXPECT_EQ(ini.Get("MainData", "Port"), std::nullopt);
}

TEST(IniFile, SectionHeaderWithoutClosingBracketIsNotASection) {
    const TIniFile ini = TIniFile::Parse("[A]\nk=1\n[B\nj=2\n");
    EXPECT_EQ(ini.Get("B", "j"), std::nullopt);
    // The broken header is an ordinary ignored line, so the keys after it still belong to [A].
    EXPECT_EQ(ini.Get("A", "j"), "2");
}

TEST(IniFile, ArbitraryBytesNeverBreakTheDocument) {
    // The fixed seed gives the same inputs on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(12345);
    const std::string alphabet = "[]=;\r\n \tkKsS$0x\xEF\xBB\xBF";
    for (int round = 0; round < 3000; ++round) {
        std::string junk(random() % 200, '\0');
        for (char& c : junk) {
            // About half the characters come from the INI syntax, line breaks and byte order mark
            // bytes, so that the junk often forms headers and keys; the rest can be any byte.
            c = (random() % 2) ? alphabet[random() % alphabet.size()]
                               : static_cast<char>(random() % 256);
        }
        TIniFile ini = TIniFile::Parse(junk);
        // Unchanged text must come back byte for byte, even when it is not valid INI.
        ASSERT_EQ(ini.ToString(), junk) << "round " << round;
        (void)ini.Get("s", "k");
        ini.Set("s", "k", "v");
        ini.Set("New", "k", "v");
        // Whatever the junk held, the values set are read back.
        const TIniFile again = TIniFile::Parse(ini.ToString());
        EXPECT_EQ(again.Get("New", "k"), "v") << "round " << round;
    }
}

}  // namespace
}  // namespace tess

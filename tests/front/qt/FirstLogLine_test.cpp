// The log's first line (which settings file the run uses): handed in once, when "Wiev
// Logs" is first switched on, since lines are only taken while the log is on.
#include <gtest/gtest.h>

#include <QCheckBox>

#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace tess::uitest {
namespace {

class FirstLogLine : public WindowTest {};

TEST_F(FirstLogLine, IsTheFirstLineOnceTheLogIsOn) {
    WriteIni(kQuietIni);
    TmainFormOptions options = Options();
    options.FirstLogLine = "Settings: " + IniPath() + " (beside the program)";
    FForm = std::make_unique<TmainForm>(options);
    auto* logs = Control<QCheckBox>("logCheckBox");
    auto* memo = Control<TLogView>("logMemo");
    ASSERT_TRUE(logs && memo);

    FForm->Server().AddLog("while off");
    logs->click();
    FForm->Server().AddLog("first on");
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() == 2; }));
    logs->click();
    logs->click();  // on again: the line is not repeated
    FForm->Server().AddLog("second on");
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() >= 3; }));
    PumpUntil([] { return false; }, 120);  // let a further batch go by

    const std::vector<std::string> lines = MemoLines(memo);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(": Settings: " + IniPath() + " (beside the program)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(": first on"), std::string::npos);
    EXPECT_NE(lines[2].find(": second on"), std::string::npos);
}

// A first start's advice comes as lines of their own after the settings line, each with
// its time, in order.
TEST_F(FirstLogLine, SeveralLinesEachBecomeALineOfTheLog) {
    WriteIni(kQuietIni);
    TmainFormOptions options = Options();
    options.FirstLogLine = "Settings: here\nFirst start: one\nsecond sentence\nthird";
    FForm = std::make_unique<TmainForm>(options);
    auto* logs = Control<QCheckBox>("logCheckBox");
    auto* memo = Control<TLogView>("logMemo");
    ASSERT_TRUE(logs && memo);
    logs->click();
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() == 4; }));
    const std::vector<std::string> lines = MemoLines(memo);
    const char* const expected[] = {": Settings: here", ": First start: one", ": second sentence",
                                    ": third"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    }
}

// The program hands in the settings line and the priority line as one text: each becomes a
// stamped line of its own, in that order, before anything logged after them.
TEST_F(FirstLogLine, EachLineOfTheTextIsALogLineOfItsOwn) {
    WriteIni(kQuietIni);
    TmainFormOptions options = Options();
    options.FirstLogLine = "Settings: " + IniPath() +
                           " (beside the program)\nPriority: real-time round-robin 10 for the "
                           "tick and the TCP workers";
    FForm = std::make_unique<TmainForm>(options);
    auto* logs = Control<QCheckBox>("logCheckBox");
    auto* memo = Control<TLogView>("logMemo");
    ASSERT_TRUE(logs && memo);

    logs->click();
    FForm->Server().AddLog("first on");
    ASSERT_TRUE(PumpUntil([&] { return MemoLines(memo).size() >= 3; }));
    PumpUntil([] { return false; }, 120);

    const std::vector<std::string> lines = MemoLines(memo);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(": Settings: " + IniPath() + " (beside the program)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find(": Priority: real-time round-robin 10 for the tick and the TCP "
                            "workers"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].find('\n'), std::string::npos);
    EXPECT_NE(lines[2].find(": first on"), std::string::npos);
}

}  // namespace
}  // namespace tess::uitest

// Tests of the log view's ring: batches split into lines, the bound, the run-long line
// numbers, the text length kept and text extraction.
#include "ui/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tess::TLogLines;
using tess::TLogPosition;

std::vector<std::string> Kept(const TLogLines& lines) {
    std::vector<std::string> kept;
    for (std::int64_t n = lines.First(); n < lines.End(); ++n) kept.push_back(lines.Line(n));
    return kept;
}

std::string Batch(int first, int count) {
    std::string batch;
    for (int i = first; i < first + count; ++i) {
        if (!batch.empty()) batch += "\r\n";
        batch += "line " + std::to_string(i);
    }
    return batch;
}

TEST(LogLines, SplitsBatchesAtEveryKindOfLineBreak) {
    struct Case {
        const char* Batch;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\r\n", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        // The closing breaks add no empty line; breaks inside the batch keep theirs.
        {"a\r\n\r\n", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"\r\nb", {"", "b"}},
    };
    for (const Case& c : cases) {
        TLogLines lines(100);
        EXPECT_EQ(lines.Append(c.Batch), static_cast<int>(c.Lines.size())) << c.Batch;
        EXPECT_EQ(Kept(lines), c.Lines) << c.Batch;
    }
}

TEST(LogLines, KeepsTheNewestLinesWithTheirNumbers) {
    struct Case {
        int Bound, BatchSize, Batches;
    };
    for (const Case c : {Case{10, 3, 7}, Case{10, 10, 3}, Case{10, 25, 1}, Case{1, 2, 3}}) {
        TLogLines lines(c.Bound);
        for (int b = 0; b < c.Batches; ++b) lines.Append(Batch(b * c.BatchSize + 1, c.BatchSize));
        const int total = c.BatchSize * c.Batches;
        ASSERT_EQ(lines.Count(), c.Bound) << "bound " << c.Bound;
        EXPECT_EQ(lines.End(), total);
        EXPECT_EQ(lines.First(), total - c.Bound);
        // Line n is the (n + 1)th line ever appended, wherever its slot is.
        for (std::int64_t n = lines.First(); n < lines.End(); ++n) {
            EXPECT_EQ(lines.Line(n), "line " + std::to_string(n + 1));
        }
    }
}

TEST(LogLines, TextLengthFollowsLinesOfChangingLengths) {
    TLogLines lines(5);
    for (int b = 0; b < 12; ++b) {
        // Lines from 0 to 40 characters, so dropped and added lines differ in length.
        std::string batch;
        for (int i = 0; i < b % 4 + 1; ++i) {
            if (i > 0) batch += "\r\n";
            batch += std::string(static_cast<std::size_t>((b * 7 + i * 13) % 41), 'x');
        }
        lines.Append(batch);
        EXPECT_EQ(lines.TextLength(), lines.Text().size()) << "after batch " << b;
    }
    EXPECT_EQ(TLogLines(3).TextLength(), 0u);
}

TEST(LogLines, TextBetweenTwoPositions) {
    TLogLines lines(4);
    lines.Append("zero\r\none\r\ntwo\r\nthree\r\nfour\r\nfive");  // keeps 2 to 5
    struct Case {
        TLogPosition From, To;
        std::string Text;
    };
    const Case cases[] = {
        {{2, 0}, {2, 3}, "two"},
        {{2, 1}, {3, 2}, "wo\r\nth"},
        {{3, 2}, {2, 1}, "wo\r\nth"},            // either order
        {{2, 0}, {4, 0}, "two\r\nthree\r\n"},    // to the start of a line
        {{3, 4}, {3, 99}, "e"},                  // past the end of the line
        {{0, 2}, {2, 2}, "tw"},                  // from a dropped line: the oldest kept
        {{4, 1}, {9, 0}, "our\r\nfive"},         // past the newest line: to its end
        {{0, 0}, {1, 3}, ""},                    // only dropped lines
        {{3, 2}, {3, 2}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines.Text(c.From, c.To), c.Text)
            << c.From.Line << ":" << c.From.Column << " to " << c.To.Line << ":" << c.To.Column;
    }
    EXPECT_EQ(lines.Text(), "two\r\nthree\r\nfour\r\nfive");
}

}  // namespace

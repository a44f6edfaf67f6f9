// TLogView on a real EDIT control: appending batches, the line bound, trimming from the top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/win32/TLogView.h"

namespace {

// A hidden window with one multi-line read-only EDIT control, as the log view has.
class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        FParent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(FParent, nullptr);
        FEdit = ::CreateWindowExA(0, "EDIT", "",
                                  WS_CHILD | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
                                      ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL,
                                  0, 0, 300, 200, FParent, nullptr, nullptr, nullptr);
        ASSERT_NE(FEdit, nullptr);
    }
    void TearDown() override {
        if (FParent) ::DestroyWindow(FParent);
    }
    std::vector<std::string> Lines() const {
        const int length = ::GetWindowTextLengthA(FEdit);
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        text.resize(static_cast<std::size_t>(::GetWindowTextA(FEdit, text.data(), length + 1)));
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    static std::string Batch(int first, int count) {
        std::string batch;
        for (int i = first; i < first + count; ++i) {
            if (!batch.empty()) batch += "\r\n";
            batch += "line " + std::to_string(i);
        }
        return batch;
    }

    HWND FParent = nullptr;
    HWND FEdit = nullptr;
};

TEST_F(LogViewTest, BatchesBecomeLinesInOrder) {
    tess::win32::TLogView view(FEdit, 100);
    view.Append(Batch(1, 3));
    view.Append("line 4");
    // A batch with a closing line break or lone LF breaks adds no empty line.
    view.Append("line 5\nline 6\r\n");
    view.Append("");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4",
                                                 "line 5", "line 6"}));
    EXPECT_EQ(view.LineCount(), 6);
}

TEST_F(LogViewTest, KeepsTheNewestLinesUpToTheBound) {
    struct Case {
        int Bound, BatchSize, Batches;
    };
    for (const Case c : {Case{10, 3, 7}, Case{10, 10, 3}, Case{10, 25, 1}, Case{1, 2, 3}}) {
        ::SetWindowTextA(FEdit, "");
        tess::win32::TLogView view(FEdit, c.Bound);
        for (int b = 0; b < c.Batches; ++b) view.Append(Batch(b * c.BatchSize + 1, c.BatchSize));
        const int total = c.BatchSize * c.Batches;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(static_cast<int>(lines.size()), c.Bound) << "bound " << c.Bound;
        EXPECT_EQ(lines.front(), "line " + std::to_string(total - c.Bound + 1));
        EXPECT_EQ(lines.back(), "line " + std::to_string(total));
    }
}

TEST_F(LogViewTest, HoldsTheProgramsBoundOfLongLines) {
    // 20,000 lines of a real log's length pass the EDIT control's default text limit many
    // times over.
    tess::win32::TLogView view(FEdit, 20000);
    const std::string tail(40, 'x');
    for (int b = 0; b < 21; ++b) {
        std::string batch;
        for (int i = 0; i < 1000; ++i) {
            if (!batch.empty()) batch += "\r\n";
            batch += std::to_string(b * 1000 + i) + " " + tail;
        }
        view.Append(batch);
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.front(), "1000 " + tail);
    EXPECT_EQ(lines.back(), "20999 " + tail);
}

}  // namespace

// TLogLines: the log view's ring of the newest lines, numbered for the whole run.
#include "ui/LogLines.h"

#include <algorithm>
#include <utility>

namespace tess {

// Splits each batch at its line breaks and stores every line in the slot given by its running
// number modulo the capacity, so a full ring replaces its oldest line without moving the others.
// Push alone changes the slots and counters; FEnd, FSize and FChars must change together, since
// First(), Count() and TextLength() are computed from them. A capacity below 1 becomes 1, which
// keeps the modulo from dividing by zero.
TLogLines::TLogLines(int maxLines) : FMaxLines(std::max(1, maxLines)) {}

const std::string& TLogLines::Line(std::int64_t line) const {
    return FSlots[static_cast<std::size_t>(line % FMaxLines)];
}

void TLogLines::Push(std::string_view line) {
    const std::size_t slot = static_cast<std::size_t>(FEnd % FMaxLines);
    if (slot == FSlots.size()) {
        FSlots.emplace_back(line);
        ++FSize;
    } else {
        // The oldest line's slot, its storage kept.
        FChars -= FSlots[slot].size();
        FSlots[slot].assign(line.data(), line.size());
        if (FSize < static_cast<std::size_t>(FMaxLines)) ++FSize;
    }
    FChars += line.size();
    ++FEnd;
}

int TLogLines::Append(std::string_view batch) {
    // The closing line breaks go first.
    while (!batch.empty() && (batch.back() == '\r' || batch.back() == '\n')) batch.remove_suffix(1);
    if (batch.empty()) return 0;
    int appended = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = batch.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // The closing breaks are gone, so the last piece is never empty.
            Push(batch.substr(start));
            return appended + 1;
        }
        Push(batch.substr(start, end - start));
        ++appended;
        start = end + 1;
        // CR LF counts as one break, while "a\n\nb" gives three lines, the middle one empty.
        if (batch[end] == '\r' && start < batch.size() && batch[start] == '\n') ++start;
    }
}

std::size_t TLogLines::TextLength() const {
    // Two lines of 3 and 4 characters give 7 + 2 = 9.
    return FSize == 0 ? 0 : FChars + 2 * (FSize - 1);
}

std::string TLogLines::Text() const {
    if (Empty()) return {};
    return Text({First(), 0}, {FEnd - 1, static_cast<int>(Line(FEnd - 1).size())});
}

std::string TLogLines::Text(TLogPosition from, TLogPosition to) const {
    if (to < from) std::swap(from, to);
    if (Empty() || to.Line < First() || from.Line >= FEnd) return {};
    if (from.Line < First()) from = {First(), 0};
    if (to.Line >= FEnd) to = {FEnd - 1, static_cast<int>(Line(FEnd - 1).size())};
    auto column = [](const std::string& line, int at) {
        return static_cast<std::size_t>(std::clamp(at, 0, static_cast<int>(line.size())));
    };
    std::string text;
    for (std::int64_t n = from.Line; n <= to.Line; ++n) {
        const std::string& line = Line(n);
        const std::size_t begin = n == from.Line ? column(line, from.Column) : 0;
        const std::size_t end = n == to.Line ? column(line, to.Column) : line.size();
        if (n > from.Line) text += "\r\n";
        if (end > begin) text.append(line, begin, end - begin);
    }
    return text;
}

}  // namespace tess

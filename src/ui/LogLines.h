// TLogLines: the log view's ring of the newest lines, numbered for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

// A place in the log: a line by its number for the whole run (the first line ever appended
// is 0; a number stays with its line while the oldest lines are dropped) and a character
// column in it.
struct TLogPosition {
    std::int64_t Line = 0;
    int Column = 0;
    friend bool operator==(const TLogPosition&, const TLogPosition&) = default;
    friend auto operator<=>(const TLogPosition&, const TLogPosition&) = default;
};

// Appending costs in proportion to the lines appended: a full ring overwrites its oldest
// slots in place, and the length of the whole text is kept as lines come and go.
class TLogLines {
public:
    explicit TLogLines(int maxLines);

    // Appends one batch: lines joined by CR LF (a lone CR or LF breaks a line too); the
    // batch's closing line breaks add no empty line. Returns the number of lines appended.
    int Append(std::string_view batch);

    int MaxLines() const { return FMaxLines; }
    int Count() const { return static_cast<int>(FEnd - First()); }
    bool Empty() const { return FEnd == First(); }
    // The number of the oldest line kept, and one past the newest.
    std::int64_t First() const { return FEnd - static_cast<std::int64_t>(FSize); }
    std::int64_t End() const { return FEnd; }
    bool Holds(std::int64_t line) const { return line >= First() && line < FEnd; }
    // A kept line (Holds(line)).
    const std::string& Line(std::int64_t line) const;

    // The kept lines joined by CR LF, and its length without building it.
    std::string Text() const;
    std::size_t TextLength() const;
    // The text from `from` to `to` (in either order), clamped to the kept lines and to each
    // line's length, lines joined by CR LF.
    std::string Text(TLogPosition from, TLogPosition to) const;

private:
    void Push(std::string_view line);

    int FMaxLines;
    std::vector<std::string> FSlots;  // line n in slot n % FMaxLines
    std::size_t FSize = 0;
    std::int64_t FEnd = 0;
    std::size_t FChars = 0;  // the characters of the kept lines, line breaks not counted
};

}  // namespace tess

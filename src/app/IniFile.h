// An ordered INI document: reads any text, keeps every line it does not change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

// A Windows-style INI text held line by line. Section and key names match without regard
// to ASCII letter case; names and values are read with surrounding blanks trimmed.
// Changing a value rewrites only that key's line; everything else (order, comments,
// blank and unknown lines, line endings) is written back as it was read.
//
// Reading rules, chosen to match how the platform's INI files read:
//   - a line whose first non-blank is ';' is a comment;
//   - a line whose first non-blank is '[' and that holds a ']' starts a section named by
//     the trimmed text between them (text after the ']' is ignored);
//   - any other line with an '=' is a key, named by the trimmed text before the first '=',
//     with the trimmed text after it as value;
//   - every other line (blank, no '=', a '[' without ']') is kept but means nothing;
//   - keys before the first section belong to no section and are never found;
//   - with repeated sections or keys, the first one counts.
// Lines end in LF or CR LF; the last line may lack an ending. A UTF-8 byte-order mark at
// the very start is kept and is not part of the first line.
class TIniFile {
public:
    TIniFile() = default;

    // Any bytes at all; never fails.
    static TIniFile Parse(std::string_view text);

    // The value of `key` in `section`, blanks around it trimmed; nullopt when either is
    // missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces the value in place when the key exists; otherwise adds "key=value" after
    // the section's last key (a missing section is added at the end of the document).
    // A value is one line: it is cut at its first CR or LF so it can never add lines.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole document as text.
    std::string ToString() const;

private:
    enum class ELineKind { Other, Comment, Section, Key };

    struct TLine {
        std::string text;     // the line as written, without its ending
        std::string ending;   // "\n", "\r\n", or "" for a last line without one
        ELineKind kind = ELineKind::Other;
        std::string name;     // trimmed section or key name
        std::size_t valueStart = 0;  // Key: offset in `text` where the value begins
    };

    static TLine MakeLine(std::string text, std::string ending);
    // Index of the first section header named `section`, or npos.
    std::size_t FindSection(std::string_view section) const;
    // Index of the first key line named `key` in the section whose header is at
    // `sectionLine`, or npos.
    std::size_t FindKey(std::size_t sectionLine, std::string_view key) const;
    void InsertLine(std::size_t at, std::string text);

    std::string FBom;
    std::vector<TLine> FLines;
    std::string FEnding = "\n";  // the ending used for added lines: the file's first one
};

}  // namespace tess

// The ordered INI document: parsing, lookup, in-place update and text output.
#include "app/IniFile.h"

namespace tess {

namespace {

// The line feed is absent because Parse has already split the text there.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Changes ASCII letters only, independent of the locale; bytes from 0x80 up must match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// A line break inside a value would otherwise start a new line in the file, which the next load
// could read as a key or a section.
std::string_view FirstLine(std::string_view value) {
    const auto cut = value.find_first_of("\r\n");
    return cut == std::string_view::npos ? value : value.substr(0, cut);
}

}  // namespace

// Classifies a line but keeps its text untouched, so saving gives back the original spelling. A
// line that fits no kind is kept too, though lookups pass over it.
TIniFile::TLine TIniFile::MakeLine(std::string text, std::string ending) {
    TLine line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const std::string_view t = line.text;
    const auto first = t.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return line;  // blank
    }
    if (t[first] == ';') {
        line.kind = ELineKind::Comment;
        return line;
    }
    if (t[first] == '[') {
        // Text after the bracket is ignored. Without a closing bracket the line falls through to
        // the key test, so "[x=1" is a key named "[x".
        const auto close = t.find(']', first + 1);
        if (close != std::string_view::npos) {
            line.kind = ELineKind::Section;
            line.name = std::string(Trim(t.substr(first + 1, close - first - 1)));
            return line;
        }
    }
    // The first equals sign splits the line, so a value may contain more of them. In "Port = 80"
    // it is at 5 and valueStart is 7. With no value, valueStart is the text's length, where a new
    // value can be appended.
    const auto eq = t.find('=');
    if (eq == std::string_view::npos) {
        return line;
    }
    line.kind = ELineKind::Key;
    line.name = std::string(Trim(t.substr(0, eq)));
    const auto valueFirst = t.find_first_not_of(kBlanks, eq + 1);
    line.valueStart = valueFirst == std::string_view::npos ? t.size() : valueFirst;
    return line;
}

TIniFile TIniFile::Parse(std::string_view text) {
    TIniFile doc;
    // The mark is taken off so that it does not become part of the first line's name, and is put
    // back on output.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        doc.FBom = std::string(kUtf8Bom);
        text.remove_prefix(kUtf8Bom.size());
    }
    bool endingSeen = false;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        // A last line without a line feed keeps an empty ending, so an unchanged document is
        // written back byte for byte.
        if (lf == std::string_view::npos) {
            doc.FLines.push_back(MakeLine(std::string(text), ""));
            break;
        }
        std::string_view body = text.substr(0, lf);
        std::string ending = "\n";
        if (!body.empty() && body.back() == '\r') {
            body.remove_suffix(1);
            ending = "\r\n";
        }
        // The first ending found is used for lines added later; existing lines keep their own,
        // even in a mixed file.
        if (!endingSeen) {
            doc.FEnding = ending;
            endingSeen = true;
        }
        doc.FLines.push_back(MakeLine(std::string(body), std::move(ending)));
        text.remove_prefix(lf + 1);
    }
    return doc;
}

// With duplicate sections the first one wins, for reading and writing alike, so Get finds what Set
// wrote.
std::size_t TIniFile::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (FLines[i].kind == ELineKind::Section && SameName(FLines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// sectionLine must be a found header: npos + 1 wraps to 0 and would search from the top of the
// file.
std::size_t TIniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
    const std::string_view wanted = Trim(key);
    for (std::size_t i = sectionLine + 1; i < FLines.size(); ++i) {
        if (FLines[i].kind == ELineKind::Section) {
            break;
        }
        if (FLines[i].kind == ELineKind::Key && SameName(FLines[i].name, wanted)) {
            return i;
        }
    }
    return std::string::npos;
}

// A key with nothing after the equals sign gives an empty string, which differs from the nullopt
// of a missing key.
std::optional<std::string> TIniFile::Get(std::string_view section, std::string_view key) const {
    const auto s = FindSection(section);
    if (s == std::string::npos) {
        return std::nullopt;
    }
    const auto k = FindKey(s, key);
    if (k == std::string::npos) {
        return std::nullopt;
    }
    const TLine& line = FLines[k];
    return std::string(Trim(std::string_view(line.text).substr(line.valueStart)));
}

void TIniFile::InsertLine(std::size_t at, std::string text) {
    // The line before the new one must end, or the two would run together.
    if (at > 0 && FLines[at - 1].ending.empty()) {
        FLines[at - 1].ending = FEnding;
    }
    // Moves the later lines and may reallocate, so line indexes from this point on and references
    // to lines do not survive the call.
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(at),
                  MakeLine(std::move(text), FEnding));
}

void TIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view oneLine = FirstLine(value);
    const auto s = FindSection(section);
    if (s == std::string::npos) {
        if (!FLines.empty() && !Trim(FLines.back().text).empty()) {
            InsertLine(FLines.size(), "");  // a blank line between sections
        }
        InsertLine(FLines.size(), "[" + std::string(Trim(section)) + "]");
        InsertLine(FLines.size(), std::string(Trim(key)) + "=" + std::string(oneLine));
        return;
    }
    const auto k = FindKey(s, key);
    if (k != std::string::npos) {
        TLine& line = FLines[k];
        // Keeps everything before the value, such as indentation, the key's case and blanks around
        // the sign: "Port = 80" set to 81 becomes "Port = 81". As the prefix is unchanged,
        // valueStart stays right without parsing again.
        line.text = line.text.substr(0, line.valueStart) + std::string(oneLine);
        return;
    }
    // After the section's last key (or its header), so blank lines and comments that
    // lead into the next section stay where they are.
    std::size_t after = s;
    // With a header at 3, keys at 4 and 5 and a blank line at 6, after ends at 5 and the new key
    // goes in at 6, ahead of the blank line.
    for (std::size_t i = s + 1; i < FLines.size() && FLines[i].kind != ELineKind::Section; ++i) {
        if (FLines[i].kind == ELineKind::Key) {
            after = i;
        }
    }
    InsertLine(after + 1, std::string(Trim(key)) + "=" + std::string(oneLine));
}

std::string TIniFile::ToString() const {
    std::string out = FBom;
    for (const TLine& line : FLines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

}  // namespace tess

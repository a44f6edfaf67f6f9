// The texts of the system's calls: UTF-8 to and from wide texts, and their line breaks.
#include "front/win32/WideText.h"

#include <cstddef>

namespace tess::win32 {

// Converts in two passes: the first call, without a buffer, measures the result, and the second
// fills a string of exactly that size. Lengths are passed explicitly, so no terminator is needed
// or counted, and a failed measurement gives an empty string. The line-break helper works on bytes
// alone.
std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    // Room for eight added carriage returns before the string has to grow: "a\nb" goes from three
    // bytes to four.
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace tess::win32

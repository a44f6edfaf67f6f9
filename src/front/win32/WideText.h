// The texts of the system's calls: UTF-8 to and from wide texts (the one conversion of the
// front), and line breaks as the multi-line controls want them.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tess::win32 {

// `text` (UTF-8) as a wide string; an invalid sequence becomes U+FFFD.
std::wstring Wide(std::string_view text);
// The first `length` wide characters of `text` as UTF-8.
std::string Utf8(const wchar_t* text, int length);
// `text` with each "\n" as "\r\n": a static control or tooltip breaks its lines there.
std::string WithCrLf(const std::string& text);

}  // namespace tess::win32

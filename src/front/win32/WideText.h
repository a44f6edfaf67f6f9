// UTF-8 to and from the wide texts of the system's calls: the one conversion of the front.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tess::win32 {

// `text` (UTF-8) as a wide string; an invalid sequence becomes U+FFFD.
std::wstring Wide(std::string_view text);
// The first `length` wide characters of `text` as UTF-8.
std::string Utf8(const wchar_t* text, int length);

}  // namespace tess::win32

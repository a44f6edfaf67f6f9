// A held text's bytes as a window shows them: valid UTF-8 as it is, any other byte as its
// Windows-1252 character, so a name from a file in the Windows code page reads as written.
#pragma once

#include <string>
#include <string_view>

namespace tess {

// Always valid UTF-8. Each byte that does not begin a valid UTF-8 sequence becomes its
// Windows-1252 character (0xFC is "ü", 0x80 is "€"); the five bytes that code page leaves
// undefined, and NUL, become U+FFFD. A text that is valid UTF-8 comes back unchanged.
std::string DisplayText(std::string_view bytes);

// Whether `bytes` is valid UTF-8 throughout (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace tess

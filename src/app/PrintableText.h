// Text from outside (arguments, environment values) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tess {

// `text` with every control character written as an escape, so that no terminal escape
// sequence, carriage return or line break of it reaches the terminal: the C0 controls, DEL
// and bytes that are not UTF-8 as \xHH (ESC is \x1b), the C1 controls and the Unicode
// controls that reorder or break lines (U+2028, U+2029, the direction marks, embeddings,
// overrides and isolates) as \uHHHH, and the backslash itself as \\ so that an escape
// always means the character. Valid UTF-8 otherwise stays as it is ("Bühne" stays
// readable).
std::string PrintableText(std::string_view text);

}  // namespace tess

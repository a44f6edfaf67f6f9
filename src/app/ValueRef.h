// TValueRef: where one value of the window is kept (a check state, an item index or a text).
#pragma once

#include <string>
#include <variant>

namespace tess {

// A pointer to one value of the window in the settings or in the host panel snapshot; empty
// (std::monostate) where the window holds no such value.
using TValueRef = std::variant<std::monostate, bool*, int*, std::string*>;

}  // namespace tess

// AskUniverses: "Universes for host X…" on Win32, a small modal dialog whose OK button is
// enabled only while the number typed is a first universe the chosen protocol takes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tess::win32 {

// The dialog's controls (its OK and Cancel buttons are IDOK and IDCANCEL).
inline constexpr int kUniversePromptId = 1001;
inline constexpr int kUniverseEditId = 1002;
inline constexpr int kUniverseNoteId = 1003;

// Shows the dialog of host 0..3 over `owner` with `current` in the entry; the protocol item
// index `protocol` is the one its check uses. The number taken, or nothing when cancelled.
// Its loop runs the window's ticks as every loop on the UI thread does.
std::optional<std::int32_t> AskUniverses(HINSTANCE instance, HWND owner, int host, int protocol,
                                         const std::string& current);

}  // namespace tess::win32

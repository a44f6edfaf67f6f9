// hosts.ini: every key with its default, the reading rules, and the load and save orders.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/ValueRef.h"
#include "platform/AppPaths.h"  // ExecutableDirectory, for the callers that found it here

namespace tess {

struct TSettings {
    // MainData: numeric values, each held as 16 bits (larger values keep their low bits).
    std::uint16_t TmrFriq = 20;
    std::uint16_t PacketSize = 1028;
    std::uint16_t Port = 20000;
    std::uint16_t portUDPClient = 20001;
    std::uint16_t portUDPServer = 20002;

    // MainData: transport buttons after the pair rule (TCP only when TCP=1 and UDP=0).
    bool TCPRadioButton = true;
    bool UDPRadioButton = false;
    int mainFormTop = 100;
    int mainFormLeft = 100;

    // Per host A..D (index 0..3).
    std::array<std::string, 4> EditClient{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                          "127.0.0.74"};
    // Selector item index, or -1 for none (any value outside the selector items reads as -1).
    std::array<int, 4> ComboBox{1, 3, 5, 7};
    std::array<bool, 4> CheckBox{false, false, false, false};
    std::array<std::string, 4> EditName{"No Name A", "No Name B", "No Name C", "No Name D"};

    // Outputs, per host A..D: the protocol as a TOutputProtocol item index (0: the window's
    // transport) and the first of the host's two universe numbers.
    std::array<int, 4> OutputProtocol{0, 0, 0, 0};
    std::array<std::int32_t, 4> OutputUniverse{1, 3, 5, 7};
    // Outputs: the local IPv4 address every output sends from; "" for the system's choice.
    std::string OutputInterface;

    // What the load could not read in [Outputs], per host ("" for nothing): the start-up
    // report says it once, and that host runs by the window's transport. Never saved.
    std::array<std::string, 4> OutputUnreadable;
};

// A failed save; what() names the file's full path.
class ESettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `settings` under the rules of the window's values: the transport pair is exclusive (the
// UDP button wins when both are on) and a selector index outside the items is -1.
TSettings Normalised(TSettings settings);

// The value kept under `key` in `section` that a control may hold (a flag, an integer or a
// string); empty for the numbers no control holds and for unknown keys.
TValueRef FindSetting(TSettings& settings, std::string_view section, std::string_view key);

// Reads `path`; a missing or unreadable file gives all defaults. A string is held as its
// file's bytes (whatever their encoding), at most 2047 of them; `notes`, when given, gets
// a line for each value cut to that.
TSettings LoadSettings(const std::string& path, std::vector<std::string>* notes = nullptr);

// Writes every key into `path`, keeping an existing file's own order and lines, through a
// temporary file in the same folder renamed over it. Throws ESettingsWriteError naming the
// full path; the old file then stays as it was.
void SaveSettings(const std::string& path, const TSettings& settings);

// Removes what killed saves of `path` left: the temporary files beside the file a save
// would replace, of this user and not changed for a minute, nothing else (RemoveStaleTemporaries).
// Gives the names removed.
std::vector<std::string> RemoveStaleSaveFiles(const std::string& path);

// The integer reading rule of the settings file (decimal, or hexadecimal after "0x", "0X",
// "x", "X" or "$"; optional sign; leading blanks; 32-bit range; else `fallback`).
std::int32_t ReadIniInteger(const std::string& text, std::int32_t fallback);

}  // namespace tess

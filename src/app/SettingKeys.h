// The keys of hosts.ini: its sections, where each key's value lives in TSettings, and the one key list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ValueRef.h"

namespace tess {

struct TSettings;

// The sections of the settings file; SectionName gives each one's name in the file.
enum class TSettingsSection { MainData, Hosts, Universal, Sending, Names, Outputs };
std::string_view SectionName(TSettingsSection section);

// A per-host output protocol item index that the settings file writes as the protocol's name.
struct TProtocolField {
    std::array<int, 4> TSettings::*Field;
};

// Where a key's value lives in TSettings: a member, or for a per-host member (an array of
// four) the element of the key's host. Empty (std::monostate): no setting.
using TSettingField =
    std::variant<std::monostate, std::uint16_t TSettings::*, int TSettings::*, bool TSettings::*,
                 std::string TSettings::*, std::array<int, 4> TSettings::*,
                 std::array<bool, 4> TSettings::*, std::array<std::string, 4> TSettings::*,
                 TProtocolField>;

// A protocol item index that the settings file writes as the protocol's name.
struct TProtocolIndex {
    int* Index;
};

// The value one key holds in one TSettings; empty for no setting.
using TSettingValue =
    std::variant<std::monostate, std::uint16_t*, int*, bool*, std::string*, TProtocolIndex>;

// `field` in `settings`, at `host` (0..3) for a per-host member.
TSettingValue ValueOf(TSettings& settings, const TSettingField& field, int host);
// The same as a control holds it: the 16-bit numbers are held by no control, a protocol is
// its item index.
TValueRef ValueRefOf(const TSettingValue& value);

// One key of the settings file.
struct TSettingKey {
    TSettingsSection Section;
    std::string_view Name;
    TSettingField Field;
    int Host = 0;
};

// Every key of the settings file, in the save's order: the keys no control holds, from the
// file's own layout table (SettingKeys.cpp), and in their sections' places there the keys of
// the controls that hold a setting, in the tables' order (MainFormControls, then
// HostMenuControls). Each key is spelled once, in the one row that binds it.
const std::vector<TSettingKey>& SettingKeys();

}  // namespace tess

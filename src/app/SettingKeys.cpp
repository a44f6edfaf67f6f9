// The settings file's key list: the keys no control holds and, in their places, the controls' keys.
#include "app/SettingKeys.h"

#include <span>
#include <type_traits>

#include "app/HostMenu.h"
#include "app/MainFormControls.h"
#include "app/Settings.h"

namespace tess {

namespace {

using S = TSettingsSection;

// A row of the file's layout: a key no control holds, or (no Name) the place of the keys
// of `Section` that the controls hold.
struct TLayoutRow {
    TSettingsSection Section;
    std::string_view Name = {};
    TSettingField Field = {};
};

// The save's order. The window's position is the window's own, no control's.
constexpr TLayoutRow kLayout[] = {
    {S::MainData, "TmrFriq", &TSettings::TmrFriq},
    {S::MainData, "PacketSize", &TSettings::PacketSize},
    {S::MainData, "Port", &TSettings::Port},
    {S::MainData, "portUDPClient", &TSettings::portUDPClient},
    {S::MainData, "portUDPServer", &TSettings::portUDPServer},
    {S::MainData},  // the transport buttons
    {S::MainData, "mainFormTop", &TSettings::mainFormTop},
    {S::MainData, "mainFormLeft", &TSettings::mainFormLeft},
    {S::Hosts},
    {S::Universal},
    {S::Sending},
    {S::Names},
    {S::Outputs},
};

constexpr TSettingsSection kSections[] = {S::MainData, S::Hosts,  S::Universal,
                                          S::Sending,  S::Names, S::Outputs};

// Every section has its one place for the controls' keys, so no control's key is left out
// of the list; the rows of their own are single members (no host to take an element at).
constexpr bool LayoutIsWhole() {
    for (TSettingsSection section : kSections) {
        int places = 0;
        for (const TLayoutRow& row : kLayout) {
            if (row.Section == section && row.Name.empty()) ++places;
        }
        if (places != 1) return false;
    }
    for (const TLayoutRow& row : kLayout) {
        const bool member = std::holds_alternative<std::uint16_t TSettings::*>(row.Field) ||
                            std::holds_alternative<int TSettings::*>(row.Field) ||
                            std::holds_alternative<bool TSettings::*>(row.Field) ||
                            std::holds_alternative<std::string TSettings::*>(row.Field);
        if (row.Name.empty() == member) return false;
    }
    return true;
}
static_assert(LayoutIsWhole(), "a section without its place, or a layout row without its member");

std::vector<TSettingKey> MakeKeys() {
    std::vector<TSettingKey> keys;
    for (const TLayoutRow& row : kLayout) {
        if (!row.Name.empty()) {
            keys.push_back({row.Section, row.Name, row.Field});
            continue;
        }
        for (std::span<const TControlSpec> table : {MainFormControls(), HostMenuControls()}) {
            for (const TControlSpec& control : table) {
                if (control.Key.empty() || control.Section != row.Section) continue;
                keys.push_back({control.Section, control.Key, control.Setting, control.Host});
            }
        }
    }
    return keys;
}

}  // namespace

std::string_view SectionName(TSettingsSection section) {
    switch (section) {
        case S::MainData: return "MainData";
        case S::Hosts: return "Hosts";
        case S::Universal: return "Universal";
        case S::Sending: return "Sending";
        case S::Names: return "Names";
        case S::Outputs: return "Outputs";
    }
    return {};
}

TSettingValue ValueOf(TSettings& settings, const TSettingField& field, int host) {
    const std::size_t at = static_cast<std::size_t>(host < 0 ? 0 : host > 3 ? 3 : host);
    if (const auto* m = std::get_if<std::uint16_t TSettings::*>(&field)) return &(settings.**m);
    if (const auto* m = std::get_if<int TSettings::*>(&field)) return &(settings.**m);
    if (const auto* m = std::get_if<bool TSettings::*>(&field)) return &(settings.**m);
    if (const auto* m = std::get_if<std::string TSettings::*>(&field)) return &(settings.**m);
    using Ints = std::array<int, 4>;
    using Flags = std::array<bool, 4>;
    using Texts = std::array<std::string, 4>;
    if (const auto* m = std::get_if<Ints TSettings::*>(&field)) return &(settings.**m)[at];
    if (const auto* m = std::get_if<Flags TSettings::*>(&field)) return &(settings.**m)[at];
    if (const auto* m = std::get_if<Texts TSettings::*>(&field)) return &(settings.**m)[at];
    if (const auto* m = std::get_if<TProtocolField>(&field)) {
        return TProtocolIndex{&(settings.*(m->Field))[at]};
    }
    return std::monostate{};
}

TValueRef ValueRefOf(const TSettingValue& value) {
    if (bool* const* flag = std::get_if<bool*>(&value)) return *flag;
    if (int* const* integer = std::get_if<int*>(&value)) return *integer;
    if (std::string* const* text = std::get_if<std::string*>(&value)) return *text;
    if (const auto* protocol = std::get_if<TProtocolIndex>(&value)) return protocol->Index;
    return {};
}

const std::vector<TSettingKey>& SettingKeys() {
    static const std::vector<TSettingKey> keys = MakeKeys();
    return keys;
}

}  // namespace tess

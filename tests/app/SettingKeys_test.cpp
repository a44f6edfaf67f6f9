// The settings file's one key list: each key once, each its own value, each control's key in it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "app/HostMenu.h"
#include "app/MainFormControls.h"
#include "app/SettingKeys.h"
#include "app/Settings.h"
#include "app/WindowBinding.h"

namespace tess {
namespace {

std::string KeyText(TSettingsSection section, std::string_view key) {
    return std::string(SectionName(section)) + "/" + std::string(key);
}

// Where a key's value lives in `settings` (an address inside it), or nullptr.
const void* Where(const TSettingValue& value) {
    return std::visit(
        [](auto held) -> const void* {
            if constexpr (std::is_same_v<decltype(held), std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<decltype(held), TProtocolIndex>) {
                return held.Index;
            } else {
                return held;
            }
        },
        value);
}

// A key spelled twice, or two keys sharing one value (a row bound to another row's member),
// would load one value from two places and save one of them wrong.
TEST(SettingKeys, EachKeyIsListedOnceAndHoldsAValueOfItsOwn) {
    TSettings settings;
    std::set<std::string> names;
    std::set<const void*> places;
    for (const TSettingKey& key : SettingKeys()) {
        const std::string name = KeyText(key.Section, key.Name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second);
        const void* where = Where(ValueOf(settings, key.Field, key.Host));
        ASSERT_NE(where, nullptr);
        EXPECT_GE(static_cast<const char*>(where), reinterpret_cast<const char*>(&settings));
        EXPECT_LT(static_cast<const char*>(where),
                  reinterpret_cast<const char*>(&settings) + sizeof settings);
        EXPECT_TRUE(places.insert(where).second);
    }
}

// The controls' keys are the list's, each once, and lookup by name finds the value the
// control is bound to; a key no control names is one of the numbers or the window's place.
TEST(SettingKeys, EveryControlsKeyIsInTheListAndFoundByName) {
    std::map<std::string, int> listed;
    for (const TSettingKey& key : SettingKeys()) ++listed[KeyText(key.Section, key.Name)];
    std::set<std::string> bound;
    for (std::span<const TControlSpec> table : {MainFormControls(), HostMenuControls()}) {
        for (const TControlSpec& control : table) {
            if (control.Key.empty()) continue;
            const std::string name = KeyText(control.Section, control.Key);
            SCOPED_TRACE(name);
            EXPECT_EQ(listed[name], 1);
            bound.insert(name);
            TSettings settings;
            const TValueRef found =
                FindSetting(settings, SectionName(control.Section), control.Key);
            EXPECT_NE(found.index(), 0u);
            EXPECT_EQ(found, TWindowBinding::SettingOf(settings, control));
        }
    }
    std::set<std::string> unbound;
    for (const auto& [name, count] : listed) {
        if (!bound.count(name)) unbound.insert(name);
    }
    EXPECT_EQ(unbound, (std::set<std::string>{"MainData/TmrFriq", "MainData/PacketSize",
                                              "MainData/Port", "MainData/portUDPClient",
                                              "MainData/portUDPServer", "MainData/mainFormTop",
                                              "MainData/mainFormLeft"}));
}

// The 16-bit numbers are no control's: lookup gives nothing for them, nor for unknown keys.
TEST(SettingKeys, LookupGivesNothingForTheNumbersAndUnknownKeys) {
    TSettings settings;
    EXPECT_EQ(FindSetting(settings, "MainData", "Port").index(), 0u);
    EXPECT_EQ(FindSetting(settings, "MainData", "Nothing").index(), 0u);
    EXPECT_EQ(FindSetting(settings, "Sending", "EditNameA").index(), 0u);
    EXPECT_EQ(std::get<int*>(FindSetting(settings, "MainData", "mainFormTop")),
              &settings.mainFormTop);
}

}  // namespace
}  // namespace tess

// The binding table itself: every bound control names a setting or panel field of its kind.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/HostMenu.h"
#include "app/MainFormControls.h"
#include "app/WindowBinding.h"
#include "common/BindingCases.h"

namespace tess {
namespace {

// The variant alternative a value of `kind` is kept in (0: none).
std::size_t AlternativeOf(TValueKind kind) {
    switch (kind) {
        case TValueKind::None: return 0;
        case TValueKind::Checked: return 1;
        case TValueKind::ItemIndex: return 2;
        case TValueKind::Text: return 3;
        case TValueKind::Number: return 2;
    }
    return 0;
}

// Where `value` points in `panel`, as a byte offset from its start; -1 for nowhere.
std::ptrdiff_t OffsetIn(const THostPanelSnapshot& panel, const TValueRef& value) {
    const auto offset = [&](const void* at) {
        return static_cast<const char*>(at) - reinterpret_cast<const char*>(&panel);
    };
    if (bool* const* flag = std::get_if<bool*>(&value)) return offset(*flag);
    if (int* const* index = std::get_if<int*>(&value)) return offset(*index);
    if (std::string* const* text = std::get_if<std::string*>(&value)) return offset(*text);
    return -1;
}

TEST(WindowBinding, EveryBoundControlNamesASettingOrPanelFieldOfItsKind) {
    std::set<std::string> keys;
    std::set<std::ptrdiff_t> fields;
    std::set<int> ids;
    std::vector<TControlSpec> bound(MainFormControls().begin(), MainFormControls().end());
    bound.insert(bound.end(), HostMenuControls().begin(), HostMenuControls().end());
    for (const TControlSpec& control : bound) {
        EXPECT_TRUE(ids.insert(control.Id).second) << control.Id;
        SCOPED_TRACE(std::string(control.Name));
        TSettings settings;
        THostPanelSnapshot panel;
        const TValueRef setting = TWindowBinding::SettingOf(settings, control);
        const TValueRef field = TWindowBinding::PanelFieldOf(panel, control);
        if (!control.Key.empty()) {
            EXPECT_EQ(setting.index(), AlternativeOf(control.Value)) << control.Key;
            EXPECT_TRUE(keys.insert(std::string(SectionName(control.Section)) + "/" +
                                    std::string(control.Key))
                            .second);
        } else {
            EXPECT_EQ(setting.index(), 0u);
        }
        if (!std::holds_alternative<std::monostate>(control.Panel)) {
            EXPECT_EQ(field.index(), AlternativeOf(control.Value));
            EXPECT_TRUE(fields.insert(OffsetIn(panel, field)).second);
        } else {
            EXPECT_EQ(field.index(), 0u);
        }
        // A value nothing reads or keeps is a slip of the table.
        if (control.Value != TValueKind::None) {
            EXPECT_TRUE(!control.Key.empty() ||
                        !std::holds_alternative<std::monostate>(control.Panel));
        }
        if (control.Value == TValueKind::ItemIndex) {
            EXPECT_FALSE(control.Items.empty());
        }
    }
    // Each field of the panel snapshot is fed: 4 per host field and the two buttons' boxes.
    EXPECT_EQ(fields.size(), 3u * 4u + 2u);
}

// The "every value" case changes every value a control holds, so a case table over it
// checks each control: a control whose binding were lost would keep the old value.
TEST(WindowBinding, BindingCoversEveryControl) {
    const TSettings defaults;
    const TSettings every = test::WithEveryWindowValueChanged();
    for (auto table : {MainFormControls(), HostMenuControls()}) {
        for (const TControlSpec& control : table) {
            if (control.Key.empty()) continue;
            EXPECT_NE(test::SettingText(every, control), test::SettingText(defaults, control))
                << control.Name;
        }
    }
    EXPECT_NE(every.mainFormLeft, defaults.mainFormLeft);
    EXPECT_NE(every.mainFormTop, defaults.mainFormTop);
}

// The rules: the range is the items table's size, everything else is nothing selected.
TEST(WindowBinding, ItemIndexOutsideTheItemsIsNone) {
    const std::size_t items = SelectorItems().size();
    EXPECT_EQ(ItemIndexOrNone(0, items), 0);
    EXPECT_EQ(ItemIndexOrNone(static_cast<int>(items) - 1, items), static_cast<int>(items) - 1);
    for (int index : {-1, -2, static_cast<int>(items), 1000}) {
        EXPECT_EQ(ItemIndexOrNone(index, items), -1) << index;
    }
}

}  // namespace
}  // namespace tess

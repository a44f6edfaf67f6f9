// The binding table's cases: settings applied to a front, gathered back and read as the panel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/HostMenu.h"
#include "app/MainFormControls.h"
#include "app/ServerFront.h"
#include "app/Settings.h"
#include "app/WindowBinding.h"

namespace tess::test {

struct TBindingCase {
    const char* Name;
    // What is applied to the window, and what gathering and the panel give back.
    TSettings Applied;
    TSettings Gathered;
};

inline TSettings WithEveryWindowValueChanged() {
    TSettings s;
    s.TCPRadioButton = false;
    s.UDPRadioButton = true;
    s.mainFormLeft = 137;
    s.mainFormTop = 61;
    s.EditClient = {"127.0.0.75", "127.0.0.1", "", "not an address"};
    s.ComboBox = {0, 7, 2, 6};
    s.CheckBox = {true, true, true, true};
    s.EditName = {"Truss L", "", "Front 2", "No Name A"};
    // The host rows' menu entries.
    s.OutputProtocol = {1, 2, 3, 1};
    s.OutputUniverse = {11, 63998, 0, 32766};
    s.OutputInterface = "127.0.0.9";
    return s;
}

// The cases, each from one change of the settings; "every value" changes every value a
// control holds and the window's position (BindingCoversEveryControl checks that).
inline std::vector<TBindingCase> BindingCases() {
    std::vector<TBindingCase> cases;
    const TSettings every = WithEveryWindowValueChanged();
    cases.push_back({"every value", every, every});
    cases.push_back({"defaults", TSettings{}, TSettings{}});

    TSettings neither;
    neither.TCPRadioButton = false;
    neither.UDPRadioButton = false;
    cases.push_back({"neither transport button", neither, neither});

    TSettings both;
    both.TCPRadioButton = true;
    both.UDPRadioButton = true;
    TSettings udp = both;
    udp.TCPRadioButton = false;
    cases.push_back({"both transport buttons: UDP wins", both, udp});

    TSettings outside;
    outside.ComboBox = {8, -1, 9, 7};
    outside.mainFormLeft = -20;
    outside.mainFormTop = 40;
    TSettings none = outside;
    none.ComboBox = {-1, -1, -1, 7};
    cases.push_back({"selectors 8, -1 and 9 select nothing", outside, none});

    // A menu choice has always one item checked: outside its items, the first.
    TSettings protocols;
    protocols.OutputProtocol = {4, -1, 3, 0};
    protocols.OutputUniverse = {0, -5, 70000, 2147483647};
    TSettings firstItem = protocols;
    firstItem.OutputProtocol = {0, 0, 3, 0};
    cases.push_back({"protocols 4 and -1 are the window's transport; any universe number kept",
                     protocols, firstItem});
    return cases;
}

// The value of `control`'s setting in `settings`, as text for a comparison and a message.
inline std::string SettingText(TSettings settings, const TControlSpec& control) {
    const TValueRef value = TWindowBinding::SettingOf(settings, control);
    if (bool* const* flag = std::get_if<bool*>(&value)) return **flag ? "checked" : "unchecked";
    if (int* const* index = std::get_if<int*>(&value)) return "item " + std::to_string(**index);
    if (std::string* const* text = std::get_if<std::string*>(&value)) return "\"" + **text + "\"";
    return "(no setting)";
}

// Every case through `front`: applied, gathered into other values, and read as the panel.
inline void CheckBindingCases(TServerFront& front) {
    for (const TBindingCase& c : BindingCases()) {
        SCOPED_TRACE(c.Name);
        front.ApplySettings(c.Applied);

        // Gathered over other values: every value a control holds comes from the window,
        // the numbers no control holds stay as they were.
        TSettings gathered = WithEveryWindowValueChanged();
        gathered.CheckBox = {false, false, false, false};
        gathered.ComboBox = {5, 5, 5, 5};
        gathered.EditClient = {"x", "x", "x", "x"};
        gathered.EditName = {"x", "x", "x", "x"};
        gathered.OutputProtocol = {2, 2, 2, 2};
        gathered.OutputUniverse = {9, 9, 9, 9};
        gathered.OutputInterface = "x";
        gathered.TCPRadioButton = !c.Gathered.TCPRadioButton;
        gathered.UDPRadioButton = !c.Gathered.UDPRadioButton;
        gathered.mainFormLeft = c.Gathered.mainFormLeft + 1;
        gathered.mainFormTop = c.Gathered.mainFormTop + 1;
        gathered.TmrFriq = 7;
        gathered.Port = 9;
        front.GatherSettings(gathered);
        EXPECT_EQ(gathered.mainFormLeft, c.Gathered.mainFormLeft);
        EXPECT_EQ(gathered.mainFormTop, c.Gathered.mainFormTop);
        EXPECT_EQ(gathered.TmrFriq, 7);
        EXPECT_EQ(gathered.Port, 9);
        for (auto table : {MainFormControls(), HostMenuControls()}) {
            for (const TControlSpec& control : table) {
                if (control.Key.empty()) continue;
                EXPECT_EQ(SettingText(gathered, control), SettingText(c.Gathered, control))
                    << control.Name;
            }
        }

        const THostPanelSnapshot panel = front.ReadPanel();
        EXPECT_EQ(panel.HostEnabled, c.Gathered.CheckBox);
        EXPECT_EQ(panel.SourceIndex, c.Gathered.ComboBox);
        EXPECT_EQ(panel.HostAddress, c.Gathered.EditClient);
        EXPECT_EQ(panel.TcpChosen, c.Gathered.TCPRadioButton);
    }
}

}  // namespace tess::test

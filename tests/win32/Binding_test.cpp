// The binding table over the Win32 window: settings applied, gathered and read as the panel.
#include <gtest/gtest.h>

#include "common/BindingCases.h"
#include "front/win32/TmainForm.h"

namespace {

TEST(Win32Binding, AppliesGathersAndReadsEveryBoundControl) {
    // The window stays hidden and has no server: only its controls are worked.
    tess::win32::TmainForm form(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(form.Created());
    tess::test::CheckBindingCases(form);
}

TEST(Win32Binding, SelectorOutsideTheItemsShowsNothingSelected) {
    tess::win32::TmainForm form(::GetModuleHandleA(nullptr));
    ASSERT_TRUE(form.Created());
    tess::TSettings settings;
    settings.ComboBox = {8, -1, 3, 7};
    form.ApplySettings(settings);
    const int ids[] = {tess::FindControl("ComboBoxA")->Id, tess::FindControl("ComboBoxB")->Id,
                       tess::FindControl("ComboBoxC")->Id};
    EXPECT_EQ(::SendMessageA(::GetDlgItem(form.Handle(), ids[0]), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(::SendMessageA(::GetDlgItem(form.Handle(), ids[1]), CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(::SendMessageA(::GetDlgItem(form.Handle(), ids[2]), CB_GETCURSEL, 0, 0), 3);
}

}  // namespace

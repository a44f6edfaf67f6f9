// The binding table over the Qt window: settings applied, gathered and read as the panel.
#include <QComboBox>

#include "WindowTestSupport.h"
#include "common/BindingCases.h"

namespace tess::uitest {
namespace {

using Binding = WindowTest;

TEST_F(Binding, AppliesGathersAndReadsEveryBoundControl) {
    test::CheckBindingCases(MakeForm());
}

TEST_F(Binding, SelectorOutsideTheItemsShowsNothingSelected) {
    TmainForm& form = MakeForm();
    TSettings settings;
    settings.ComboBox = {8, -1, 3, 7};
    form.ApplySettings(settings);
    EXPECT_EQ(Control<QComboBox>("ComboBoxA")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>("ComboBoxB")->currentIndex(), -1);
    EXPECT_EQ(Control<QComboBox>("ComboBoxC")->currentIndex(), 3);
}

}  // namespace
}  // namespace tess::uitest

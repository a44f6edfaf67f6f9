// The binding table over the test front: settings applied, gathered and read as the panel.
#include "common/BindingCases.h"
#include "server/TestFront.h"

namespace tess::test {
namespace {

TEST(TestFrontBinding, AppliesGathersAndReadsEveryBoundControl) {
    TestFront front;
    CheckBindingCases(front);
}

}  // namespace
}  // namespace tess::test

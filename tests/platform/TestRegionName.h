// A region name for one test of this process only, removed before and after the test.
#pragma once

#include <string>

#include <unistd.h>

#include "platform/NamedRegion.h"

namespace tess {

class TestRegionName {
public:
    explicit TestRegionName(const std::string& tag)
        : FName("tess_test_" + std::to_string(getpid()) + "_" + std::to_string(++Counter) +
                "_" + tag) {
        NamedRegion::Unlink(FName);
    }
    ~TestRegionName() { NamedRegion::Unlink(FName); }
    TestRegionName(const TestRegionName&) = delete;
    TestRegionName& operator=(const TestRegionName&) = delete;
    const std::string& str() const { return FName; }

private:
    static inline int Counter = 0;
    std::string FName;
};

}  // namespace tess

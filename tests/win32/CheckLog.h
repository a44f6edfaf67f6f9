// TCheckLog: what the Windows-side driver found: each check printed, failures counted.
#pragma once

#include <cstdio>
#include <string>

namespace wine {

class TCheckLog {
public:
    // Prints "ok: what" or "FAIL: what"; returns `passed`.
    bool Check(bool passed, const std::string& what) {
        std::printf("%s: %s\n", passed ? "ok" : "FAIL", what.c_str());
        std::fflush(stdout);
        if (!passed) ++FFailures;
        ++FChecks;
        return passed;
    }
    void Note(const std::string& what) {
        std::printf("  %s\n", what.c_str());
        std::fflush(stdout);
    }
    int Failures() const { return FFailures; }
    int Checks() const { return FChecks; }

private:
    int FFailures = 0;
    int FChecks = 0;
};

}  // namespace wine

// The outcome of a settings save, for the tests that refuse one: empty when it went
// through, else the error's text.
#pragma once

#include <string>

#include "app/Settings.h"

namespace tess::test {

inline std::string SaveOutcome(const std::string& path) {
    TSettings settings;
    settings.EditName[0] = "Saved";
    try {
        SaveSettings(path, settings);
        return {};
    } catch (const ESettingsWriteError& e) {
        return e.what();
    }
}

}  // namespace tess::test

// One key's value in hosts.ini: read by the file's rules, written as the file holds it.
#pragma once

#include <string>
#include <vector>

#include "app/SettingKeys.h"

namespace tess {

class TIniFile;

// The value as the settings file writes it.
std::string ValueText(const TSettingValue& value);

// Reads `key` into `into`, `fallback`'s value where the file lacks it (both the key's value,
// in two TSettings). A string is held as its file's bytes, at most 2047 of them; `notes`,
// when given, gets a line for a value that was cut.
void ReadKey(const TIniFile& ini, const TSettingKey& key, const TSettingValue& into,
             const TSettingValue& fallback, std::vector<std::string>* notes = nullptr);

// Whether the save writes `key`, holding `value` (`fallback`: its default), into `ini`:
// [Outputs] only where it tells something, every other section always.
bool WritesKey(const TIniFile& ini, const TSettingKey& key, const TSettingValue& value,
               const TSettingValue& fallback);

}  // namespace tess

// hosts.ini: the load, the whole-file save through the safe save target, and the lookup by key.
#include "app/Settings.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/IniFile.h"
#include "app/MainFormControls.h"
#include "model/OutputProtocol.h"
#include "app/OutputSettings.h"
#include "app/SettingKeys.h"
#include "app/SettingValues.h"
#include "platform/AtomicFile.h"
#include "platform/SaveTarget.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

// A temporary file of a save not changed for this long is no running save's.
constexpr int kStaleSaveSeconds = 60;

std::string FullPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// Why the existing file `path` must not be replaced, or empty: it is not a plain file, or
// it has no write permission bit, or this user may not write it.

}  // namespace

TSettings Normalised(TSettings settings) {
    // The two transport buttons are exclusive: the second one set wins when both are on.
    settings.TCPRadioButton = settings.TCPRadioButton && !settings.UDPRadioButton;
    for (int& index : settings.ComboBox) {
        index = ItemIndexOrNone(index, SelectorItems().size());
    }
    for (int& protocol : settings.OutputProtocol) {
        if (!OutputProtocolFromIndex(protocol)) protocol = 0;
    }
    return settings;
}

TValueRef FindSetting(TSettings& settings, std::string_view section, std::string_view key) {
    for (const TSettingKey& entry : SettingKeys()) {
        if (SectionName(entry.Section) == section && entry.Name == key) {
            return ValueRefOf(ValueOf(settings, entry.Field, entry.Host));
        }
    }
    return {};
}

TSettings LoadSettings(const std::string& path, std::vector<std::string>* notes) {
    TSettings s;
    std::string text;
    if (ReadWholeFile(path, text) != FileReadResult::Read) {
        return s;
    }
    const TIniFile ini = TIniFile::Parse(text);
    TSettings defaults;
    for (const TSettingKey& key : SettingKeys()) {
        ReadKey(ini, key, ValueOf(s, key.Field, key.Host), ValueOf(defaults, key.Field, key.Host),
                notes);
    }
    NoteUnreadableOutputs(ini, s);
    return Normalised(s);
}

void SaveSettings(const std::string& path, const TSettings& s) {
    const std::string message = "Cannot write settings file " + FullPath(path);
    const TSaveTarget found = FindSaveTarget(path);
    if (!found.Refusal.empty()) throw ESettingsWriteError(message + ": " + found.Refusal);
    const std::string& target = found.Path;

    // A file that is there but cannot be read or written is not replaced: its lines
    // would be lost, and a read-only file is meant to stay as it is, for root too (who
    // may write any file, but a file without a write permission bit says it is not to be).
    if (const std::string refusal = UnwritableReason(target); !refusal.empty()) {
        throw ESettingsWriteError(message + ": " + refusal + "; it is kept as it is.");
    }
    std::string text;
    const FileReadResult read = ReadWholeFile(target, text);
    if (read == FileReadResult::Failed) {
        throw ESettingsWriteError(message + ": it cannot be read; it is kept as it is.");
    }
    TIniFile ini = TIniFile::Parse(text);

    TSettings values = s;
    TSettings defaults;
    for (const TSettingKey& key : SettingKeys()) {
        const TSettingValue value = ValueOf(values, key.Field, key.Host);
        if (!WritesKey(ini, key, value, ValueOf(defaults, key.Field, key.Host))) continue;
        ini.Set(SectionName(key.Section), key.Name, ValueText(value));
    }

    std::string why;
    if (!ReplaceFileAtomically(target, ini.ToString(), &why)) {
        throw ESettingsWriteError(message + ": " + why);
    }
}

std::vector<std::string> RemoveStaleSaveFiles(const std::string& path) {
    // A link the save would refuse: only the folder the path itself names.
    const TSaveTarget found = FindSaveTarget(path);
    return RemoveStaleTemporaries(found.Refusal.empty() ? found.Path : path, kStaleSaveSeconds);
}

}  // namespace tess

// Fuzz target: hosts.ini of arbitrary bytes loads, saves and loads again to the same settings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/Settings.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder of this process, removed at exit. A RAM-backed one where there is
// one: every save flushes its file to disk.
class TScratch {
public:
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and pattern holds the real folder name afterwards. An empty TMPDIR counts as unset,
    // because it would otherwise put the folder at the file system's root.
    TScratch() {
        std::string base;
        if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
            base = tmp;
        } else if (::access("/dev/shm", W_OK) == 0) {
            base = "/dev/shm";
        } else {
            base = "/tmp";
        }
        std::string pattern = base + "/tess-fuzz-settings-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz_settings_load: mkdtemp");
            std::abort();
        }
        FFolder = pattern;
    }
    ~TScratch() {
        // With an error code, a failed removal is ignored instead of throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(FFolder, ec);
    }
    std::string Path(const char* name) const { return (FFolder / name).string(); }

private:
    fs::path FFolder;
};

// The folder is made on the first call and shared by all later inputs of the process. Its
// destructor runs at a normal exit, but abort skips it, so the files of a failing input stay on
// disk.
const TScratch& Scratch() {
    static const TScratch scratch;
    return scratch;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing comes before the test because buffered bytes may reach the file only here. A full
    // disk then stops the run instead of passing a shortened input on to the loader.
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzz_settings_load: cannot write %s\n", path.c_str());
        std::abort();
    }
}

// Names the first field in which two settings differ, or returns nullptr.
const char* FirstDifference(const tess::TSettings& a, const tess::TSettings& b) {
    if (a.TmrFriq != b.TmrFriq) return "TmrFriq";
    if (a.PacketSize != b.PacketSize) return "PacketSize";
    if (a.Port != b.Port) return "Port";
    if (a.portUDPClient != b.portUDPClient) return "portUDPClient";
    if (a.portUDPServer != b.portUDPServer) return "portUDPServer";
    if (a.TCPRadioButton != b.TCPRadioButton) return "TCPRadioButton";
    if (a.UDPRadioButton != b.UDPRadioButton) return "UDPRadioButton";
    if (a.mainFormTop != b.mainFormTop) return "mainFormTop";
    if (a.mainFormLeft != b.mainFormLeft) return "mainFormLeft";
    // These tables run parallel to the four-element arrays in the settings, so h picks both the
    // value and its name: a difference in CheckBox[2] returns "CheckBoxC".
    static const char* const kEditClient[4] = {"EditClientA", "EditClientB", "EditClientC", "EditClientD"};
    static const char* const kComboBox[4] = {"ComboBoxA", "ComboBoxB", "ComboBoxC", "ComboBoxD"};
    static const char* const kCheckBox[4] = {"CheckBoxA", "CheckBoxB", "CheckBoxC", "CheckBoxD"};
    static const char* const kEditName[4] = {"EditNameA", "EditNameB", "EditNameC", "EditNameD"};
    for (std::size_t h = 0; h < 4; ++h) {
        if (a.EditClient[h] != b.EditClient[h]) return kEditClient[h];
        if (a.ComboBox[h] != b.ComboBox[h]) return kComboBox[h];
        if (a.CheckBox[h] != b.CheckBox[h]) return kCheckBox[h];
        if (a.EditName[h] != b.EditName[h]) return kEditName[h];
    }
    return nullptr;
}

// The message goes out before abort, which is what makes the fuzzer record the input as a failure.
// The step tells which of the two saves lost the value.
void CheckSame(const char* step, const tess::TSettings& first, const tess::TSettings& again) {
    if (const char* field = FirstDifference(first, again)) {
        std::fprintf(stderr, "fuzz_settings_load: %s: %s differs from the first load\n", step, field);
        std::abort();
    }
}

// Both transport buttons may be off, but not both on. An index of -1 is allowed beside the items 0
// to 7.
void CheckInvariants(const tess::TSettings& s) {
    for (int index : s.ComboBox) {
        if (index < -1 || index > 7) {
            std::fprintf(stderr, "fuzz_settings_load: selector index %d outside -1..7\n", index);
            std::abort();
        }
    }
    if (s.TCPRadioButton && s.UDPRadioButton) {
        std::fprintf(stderr, "fuzz_settings_load: both transport buttons on\n");
        std::abort();
    }
}

}  // namespace

// The first load is the reference for both comparisons. The invariants are tested before any save,
// so a bad load is reported as such and not as a difference after saving. The three file names are
// the same for every input, which is why each file is rewritten or removed before its use.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TScratch& scratch = Scratch();
    const std::string input = scratch.Path("hosts.ini");
    const std::string fresh = scratch.Path("fresh.ini");
    const std::string kept = scratch.Path("kept.ini");

    WriteFile(input, data, size);
    const tess::TSettings first = tess::LoadSettings(input);
    CheckInvariants(first);

    // Saved into a new file: the settings alone.
    std::error_code ec;
    // The previous input's file would otherwise still be here, and its lines could mix with this
    // save. On the first input there is nothing to remove, which the error code overload lets
    // pass.
    fs::remove(fresh, ec);
    tess::SaveSettings(fresh, first);
    CheckSame("saved to a new file", first, tess::LoadSettings(fresh));

    // Saved over the same text: the file's own lines are kept and its keys rewritten.
    WriteFile(kept, data, size);
    tess::SaveSettings(kept, first);
    CheckSame("saved over the original text", first, tess::LoadSettings(kept));
    return 0;
}

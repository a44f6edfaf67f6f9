// A scratch folder for one test, made fresh and removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tess::test {

// The constructor makes a uniquely named directory under the system's temp path or throws, so a
// live object has a folder; File() builds paths in it for WriteText and ReadText, and the
// destructor deletes the tree.
class TempFolder {
public:
    TempFolder() {
#ifdef _WIN32
        // No mkdtemp on Windows: a fresh name from the clock, the process and a count.
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("tess-settings-" + std::to_string(std::random_device{}()) + "-" +
                 std::to_string(++counter));
            std::error_code ec;
            // False for a name that already exists, so a folder left by another run is never
            // adopted; the next attempt draws a new name.
            if (std::filesystem::create_directory(candidate, ec)) FPath = candidate;
        }
        if (FPath.empty()) throw std::runtime_error("cannot make a scratch folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-settings-XXXXXX").string();
        // Replaces the six X's in place, so pattern holds the real name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        FPath = pattern;
#endif
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form doesn't throw on a failed removal, which in a destructor would end
        // the test program.
        std::filesystem::remove_all(FPath, ec);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const { return (FPath / name).string(); }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

inline void WriteText(const std::string& path, const std::string& text) {
    // Binary keeps "\n" as one byte on Windows too, so byte-for-byte comparisons hold.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    // A missing or empty file adds nothing here, so both read as "".
    all << in.rdbuf();
    return all.str();
}

}  // namespace tess::test

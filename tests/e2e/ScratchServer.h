// The production region names held for one end-to-end test, and a scratch folder with a
// copy of the server (bin/), a working folder (cwd/) and the servers' runtime folder (run/).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/NamedRegion.h"

namespace tess::e2e {

inline const char* const kProductionRegionNames[] = {
    "Tessavirel3Dwiev",  "Tessavirel3Dwiev2", "Tessavirel3Dwiev3", "Tessavirel3Dwiev4",
    "Tessavirel3Dwiev5", "Tessavirel3Dwiev6", "Tessavirel3Dwiev7", "Tessavirel3Dwiev8"};

class TScratchServer {
public:
    TScratchServer() = default;
    TScratchServer(const TScratchServer&) = delete;
    TScratchServer& operator=(const TScratchServer&) = delete;
    // The regions unlinked, the folder removed, then the names let go.
    ~TScratchServer() {
        for (const char* name : kProductionRegionNames) NamedRegion::Unlink(name);
        std::error_code ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, ignored);
        if (FLock >= 0) ::close(FLock);
    }

    // Waits up to 90 s for the production names (the lock the loopback end-to-end tests and
    // the soak take as well), then makes the folder under a name starting with `prefix`.
    // Empty when all is ready, else what failed.
    std::string Prepare(const std::string& prefix) {
        namespace fs = std::filesystem;
        FLock = ::open("/tmp/tess-production-regions.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FLock < 0) return "cannot open the production regions' lock file";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (::flock(FLock, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return "another run holds the production regions";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return "cannot make the scratch folder";
        Folder = pattern;
        fs::create_directory(Folder / "bin");
        fs::create_directory(Folder / "cwd");
        fs::create_directory(Folder / "run");
        fs::permissions(Folder / "run", fs::perms::owner_all);
        Exe = Folder / "bin" / "tessavirel-server";
        fs::copy_file(TESS_SERVER_EXE, Exe);
        return {};
    }

    std::filesystem::path Folder;
    std::filesystem::path Exe;

private:
    int FLock = -1;
};

}  // namespace tess::e2e

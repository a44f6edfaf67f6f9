// The executable's folder from /proc, the XDG settings folder, /usr as the programs' folder
// and the writable-folder test.
#include "platform/AppPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tess {

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An environment value that names an absolute path, else empty.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

}  // namespace

std::string ExecutableDirectory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return "./";
    return WithSlash(exe.parent_path().string());
}

std::string UserSettingsDirectory() {
    std::string base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = AbsoluteFromEnvironment("HOME");
        if (home.empty()) return {};
        base = WithSlash(home) + ".config";
    }
    return WithSlash(base) + "tessavirel/";
}

bool IsSystemProgramFolder(const std::string& folder) { return folder.rfind("/usr/", 0) == 0; }

bool FolderIsWritable(const std::string& folder) {
    if (folder.empty()) return false;
    std::string probe = WithSlash(folder) + ".tessavirel-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace tess

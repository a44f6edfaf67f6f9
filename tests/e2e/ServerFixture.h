// The fixture of the end-to-end tests that start the real server: its scratch copy under the
// production region names, its process ended at the end, and how it ended.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "ScratchServer.h"

namespace tess::e2e {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A waitpid() status as the tests compare it: the exit status, or 1000 + the signal for a
// death by signal.
inline int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Waits up to `limit` for `pid` to end: its ExitStatus, or -1 when it did not end in time.
inline int WaitForExitOf(pid_t pid,
                         std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return ExitStatus(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// The scratch folder (bin/ with the server's copy, cwd/, run/) made in SetUp under a name
// starting with the test's prefix; the started server (FPid) killed in TearDown if it runs.
class TServerFixture : public ::testing::Test {
protected:
    explicit TServerFixture(std::string prefix) : FPrefix(std::move(prefix)) {}

    void SetUp() override {
        const std::string fault = FScratch.Prepare(FPrefix);
        ASSERT_EQ(fault, "");
        FFolder = FScratch.Folder;
        FExe = FScratch.Exe;
    }

    void TearDown() override {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }

    // The server's ExitStatus, or -1 when it did not end within `limit`.
    int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        const int status = WaitForExitOf(FPid, limit);
        if (status != -1) FPid = -1;
        return status;
    }

    std::filesystem::path FFolder;
    std::filesystem::path FExe;
    pid_t FPid = -1;

private:
    std::string FPrefix;
    TScratchServer FScratch;
};

}  // namespace tess::e2e

// Test helpers: run the real tool executables, scratch directories, free loopback ports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tooltest {

// A directory of its own under the system's temporary directory, removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

struct ToolResult {
    int exitCode = -1;  // -1: did not end in time (then killed)
    std::string out;
    std::string err;
};

// One run of an executable with stdout and stderr kept in files.
class ToolProcess {
public:
    ToolProcess(const std::string& executable, const std::vector<std::string>& args);
    ~ToolProcess();  // kills a process still running
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return FPid > 0; }
    void Signal(int signal) const;
    // Waits for the end; after `timeout` the process is killed and exitCode is -1.
    ToolResult Wait(std::chrono::milliseconds timeout);

private:
    ScratchDir FDir;
    pid_t FPid = -1;
    bool FEnded = false;
};

// Runs to the end (or kills it after `timeout`).
ToolResult RunTool(const std::string& executable, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A port that nothing on `address` uses right now, for SOCK_STREAM or SOCK_DGRAM.
int FreePort(const std::string& address, int type);

// Waits until the file exists; false after `timeout`.
bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout);

// The key=value lines of a file.
std::map<std::string, std::string> ReadKeyValues(const std::string& path);

std::string ReadFile(const std::string& path);

}  // namespace tooltest

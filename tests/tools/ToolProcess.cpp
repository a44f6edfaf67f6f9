// Test helpers: run the real tool executables, scratch directories, free loopback ports.
#include "ToolProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts tool executables as child processes and collects what they leave behind. ToolProcess
// spawns the child with this process's environment and sends its stdout and stderr to files in a
// ScratchDir of its own; Wait polls for the end, kills on timeout and reads both files back, and
// RunTool joins the two steps. FEnded records that the child has been reaped, after which its pid
// is not signalled or waited for again. The remaining helpers find a port, wait for a file and
// read files.
extern char** environ;

namespace tooltest {

ScratchDir::ScratchDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tess-tools-test.XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so the pattern afterwards
    // holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(FPath, ignored);
}

ToolProcess::ToolProcess(const std::string& executable, const std::vector<std::string>& args) {
    std::vector<std::string> words{executable};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so that vector must be complete before this
    // loop and outlive the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = FDir.File("out");
    const std::string err = FDir.File("err");
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&FPid, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        // Marks a failed start: Started gives false, and Wait returns at once with exitCode -1 and
        // empty texts.
        FPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ToolProcess::~ToolProcess() {
    if (FPid > 0 && !FEnded) {
        kill(FPid, SIGKILL);
        // Reaps the child before the FDir member removes the directory holding its output files.
        waitpid(FPid, nullptr, 0);
    }
}

void ToolProcess::Signal(int signal) const {
    if (FPid > 0 && !FEnded) kill(FPid, signal);
}

ToolResult ToolProcess::Wait(std::chrono::milliseconds timeout) {
    ToolResult result;
    if (FPid <= 0) return result;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (!FEnded) {
        const pid_t done = waitpid(FPid, &status, WNOHANG);
        if (done == FPid) {
            FEnded = true;
            // A death by signal is told apart as 128 plus its number, so SIGTERM (15) gives 143.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (std::chrono::steady_clock::now() >= end) {
            // exitCode keeps its initial -1 here, yet the output written so far is still read
            // below.
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
            FEnded = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    result.out = ReadFile(FDir.File("out"));
    result.err = ReadFile(FDir.File("err"));
    return result;
}

ToolResult RunTool(const std::string& executable, const std::vector<std::string>& args,
                   std::chrono::milliseconds timeout) {
    ToolProcess process(executable, args);
    return process.Wait(timeout);
}

// Binding to port 0 lets the system choose, and getsockname tells which port it was. TCP and UDP
// ports are separate, so pass the type that will be used; -1 means failure.
int FreePort(const std::string& address, int type) {
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    local.sin_port = 0;
    socklen_t size = sizeof local;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        port = ntohs(local.sin_port);
    }
    close(fd);
    return port;
}

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The file is looked for before the clock, so one that already exists is found even with a
    // zero timeout.
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::map<std::string, std::string> ReadKeyValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        // Splits at the first equals sign: "a=b=c" gives key a with value "b=c". Lines without one
        // are skipped, and a repeated key keeps its last value.
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace tooltest

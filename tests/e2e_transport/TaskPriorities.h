// Every thread of a process with its scheduling as /proc shows it, read without the code
// under test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct TaskPriority {
    long Tid = 0;
    int Nice = 0;
    int RealTimeLevel = 0;
    int Policy = 0;
};

// Every thread of `pid` with its nice value, real-time level and policy (the fields 19,
// 40 and 41 of /proc/<pid>/task/<tid>/stat).
inline std::vector<TaskPriority> Tasks(pid_t pid) {
    std::vector<TaskPriority> tasks;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        TaskPriority task;
        task.Tid = std::stol(entry.path().filename().string());
        std::string field;
        for (int index = 3; index <= 41 && fields >> field; ++index) {
            if (index == 19) task.Nice = std::stoi(field);
            if (index == 40) task.RealTimeLevel = std::stoi(field);
            if (index == 41) task.Policy = std::stoi(field);
        }
        tasks.push_back(task);
    }
    return tasks;
}

}  // namespace e2e

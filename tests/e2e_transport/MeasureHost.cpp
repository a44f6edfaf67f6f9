// tess-measure-host: four echoing loopback TCP hosts that time the frames a server sends them.
//
// Usage: tess-measure-host [--seconds D] [--warmup W] [--frame-size N] [--fill-regions]
//                          [--pid-file PATH] [--label TEXT] [--tick-ms T]
//
// Listens on 127.0.0.71..74 at one free port and prints "READY <port>". Every frame
// (4-byte little-endian length, then that many bytes, the last one the sum of the others)
// is checked and answered with its last byte. Measuring starts W seconds after the first
// frame and lasts D seconds; then one line per host is printed and the program ends.
// Times are taken on this side only:
//   inter-arrival: from the first byte of one frame to the first byte of the next;
//   echo to next:  from this host's echo of a frame to the first byte of the next frame
//                  (the server's turn-around plus the wait for its next tick);
//   with --tick-ms: the gaps longer than 1.25 ticks (25 ms at 20 ms) and the late ones,
//                  longer than 1.5 ticks.
// With --pid-file, the process named in that file (read when measuring starts) has its
// CPU time (the run time of all its threads in /proc/<pid>/task/*/schedstat, to the
// nanosecond; utime + stime from /proc/<pid>/stat where that is missing) and its wake-ups (the voluntary and the
// involuntary context switches of all its threads, /proc/<pid>/task/*/status) taken over
// the window.
// With --fill-regions, the eight universe regions are created (under a lock file shared
// with the end-to-end tests), filled with full universes, and removed at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedRegion.h"
#include "common/PollRead.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::array<std::string, 4> kAddresses{"127.0.0.71", "127.0.0.72", "127.0.0.73",
                                            "127.0.0.74"};
const std::array<std::string, 8> kRegionNames{
    "Tessavirel3Dwiev",  "Tessavirel3Dwiev2", "Tessavirel3Dwiev3", "Tessavirel3Dwiev4",
    "Tessavirel3Dwiev5", "Tessavirel3Dwiev6", "Tessavirel3Dwiev7", "Tessavirel3Dwiev8"};
constexpr const char* kRegionLockFile = "/tmp/tess-production-regions.lock";
constexpr std::uint32_t kMaxWireFrame = 65536;
// Without any frame this long after start, the run has failed.
constexpr auto kFirstFrameLimit = std::chrono::seconds(15);
// The longest wait for other users of the production regions to finish.
constexpr auto kRegionWait = std::chrono::seconds(60);

struct Options {
    double Seconds = 10;
    double Warmup = 1;
    long FrameSize = 0;  // 0: any
    bool FillRegions = false;
    std::string PidFile;
    std::string Label = "-";
    double TickMs = 0;  // 0: the gaps are not counted against a tick
};

// What one host records; guarded by its own lock.
struct HostRecord {
    std::mutex Lock;
    std::vector<Clock::time_point> Starts;       // first byte of each frame in the window
    std::vector<double> EchoToNextMs;            // echo of the previous frame to this start
    std::uint64_t Faults = 0;
    std::uint64_t Connections = 0;
};

std::atomic<bool> gStop{false};
// Set from the first frame of any host; the window follows from it.
std::atomic<bool> gFirstSeen{false};
std::atomic<Clock::rep> gWindowStart{0};
std::atomic<Clock::rep> gWindowEnd{0};

bool InWindow(Clock::time_point t) {
    if (!gFirstSeen) return false;
    const auto rep = t.time_since_epoch().count();
    return rep >= gWindowStart && rep < gWindowEnd;
}

void NoteFirstFrame(Clock::time_point t, const Options& options) {
    bool expected = false;
    if (gFirstSeen.compare_exchange_strong(expected, true)) {
        const auto start = t + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options.Warmup));
        const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options.Seconds));
        gWindowStart = start.time_since_epoch().count();
        gWindowEnd = end.time_since_epoch().count();
    }
}

bool WaitReadable(int fd) { return testhosts::WaitFor(fd, POLLIN, gStop); }

bool ReadExact(int fd, std::uint8_t* data, std::size_t length) {
    return testhosts::ReadExact(fd, data, length, gStop);
}

void ServeConnection(int fd, HostRecord& record, const Options& options) {
    std::vector<std::uint8_t> payload;
    bool echoed = false;
    Clock::time_point echoTime{};
    for (;;) {
        if (!WaitReadable(fd)) return;
        const Clock::time_point start = Clock::now();
        NoteFirstFrame(start, options);
        std::uint8_t prefix[4];
        if (!ReadExact(fd, prefix, sizeof prefix)) return;
        const std::uint32_t length = static_cast<std::uint32_t>(prefix[0]) |
                                     static_cast<std::uint32_t>(prefix[1]) << 8 |
                                     static_cast<std::uint32_t>(prefix[2]) << 16 |
                                     static_cast<std::uint32_t>(prefix[3]) << 24;
        if (length == 0 || length > kMaxWireFrame) {
            std::lock_guard<std::mutex> lock(record.Lock);
            ++record.Faults;
            return;
        }
        payload.resize(length);
        if (!ReadExact(fd, payload.data(), length)) return;
        unsigned sum = 0;
        for (std::size_t i = 0; i + 1 < payload.size(); ++i) sum += payload[i];
        const bool fault = (sum & 0xFF) != payload.back() ||
                           (options.FrameSize != 0 && static_cast<long>(length) != options.FrameSize);
        if (InWindow(start)) {
            std::lock_guard<std::mutex> lock(record.Lock);
            record.Starts.push_back(start);
            if (echoed) {
                record.EchoToNextMs.push_back(
                    std::chrono::duration<double, std::milli>(start - echoTime).count());
            }
            if (fault) ++record.Faults;
        }
        const std::uint8_t echo = payload.back();
        if (::send(fd, &echo, 1, MSG_NOSIGNAL) != 1) return;
        echoTime = Clock::now();
        echoed = true;
    }
}

void Serve(int listener, HostRecord& record, const Options& options) {
    while (WaitReadable(listener)) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> lock(record.Lock);
            ++record.Connections;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ServeConnection(fd, record, options);
        ::close(fd);
    }
}

// Four listeners on the host addresses, one port for all; the port, or 0.
std::uint16_t Listen(std::array<int, 4>& fds) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::uint16_t port = 0;
        bool ok = true;
        for (int h = 0; h < 4 && ok; ++h) {
            fds[h] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fds[h], SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            ::inet_pton(AF_INET, kAddresses[h].c_str(), &address.sin_addr);
            ok = fds[h] >= 0 &&
                 ::bind(fds[h], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fds[h], 4) == 0;
            if (ok && h == 0) {
                socklen_t size = sizeof address;
                ::getsockname(fds[h], reinterpret_cast<sockaddr*>(&address), &size);
                port = ntohs(address.sin_port);
            }
        }
        if (ok) return port;
        for (int& fd : fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    return 0;
}

std::string UniverseText(int seed) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int j = 0; j < 512; ++j) {
        const auto v = static_cast<std::uint8_t>(j * 7 + seed * 31);
        text += kDigits[v >> 4];
        text += kDigits[v & 0x0F];
    }
    return text;
}

// Whether a process other than this one maps one of the eight regions now.
bool OthersMapRegions() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::atoi(name.c_str()) == ::getpid()) continue;
        std::ifstream maps(entry.path() / "maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find("/dev/shm/Tessavirel3Dwiev") != std::string::npos) return true;
        }
    }
    return false;
}

// The eight regions with full universes, removed when this goes.
class FilledRegions {
public:
    bool Open(std::string& fault) {
        FLockFd = ::open(kRegionLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Another user's lock file (an ordinary user's run after root's) locks read-only.
        if (FLockFd < 0) FLockFd = ::open(kRegionLockFile, O_RDONLY | O_CLOEXEC);
        const auto deadline = Clock::now() + kRegionWait;
        while (FLockFd >= 0 && ::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
            if (Clock::now() > deadline) {
                fault = std::string("the production regions are in use (") + kRegionLockFile + ")";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (FLockFd < 0) {
            fault = std::string("cannot open ") + kRegionLockFile;
            return false;
        }
        while (OthersMapRegions()) {
            if (Clock::now() > deadline) {
                fault = "another process keeps the production regions mapped";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        FOwned = true;
        for (std::size_t i = 0; i < kRegionNames.size(); ++i) {
            tess::NamedRegion::Unlink(kRegionNames[i]);
            FRegions[i] = std::make_unique<tess::NamedRegion>();
            if (!FRegions[i]->Create(kRegionNames[i]) || !FRegions[i]->Map() ||
                !FRegions[i]->WriteText(UniverseText(static_cast<int>(i) + 1))) {
                fault = "cannot create and fill region " + kRegionNames[i];
                return false;
            }
        }
        return true;
    }
    ~FilledRegions() {
        if (FOwned) {
            for (std::size_t i = 0; i < kRegionNames.size(); ++i) {
                if (FRegions[i]) FRegions[i]->Close();
                tess::NamedRegion::Unlink(kRegionNames[i]);
            }
        }
        if (FLockFd >= 0) ::close(FLockFd);
    }

private:
    int FLockFd = -1;
    bool FOwned = false;  // the regions are ours to remove
    std::array<std::unique_ptr<tess::NamedRegion>, 8> FRegions;
};

// utime + stime of `pid` in clock ticks, or -1.
long long CpuTicks(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // Fields after the name start with the state (field 3); utime is 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::atoll(field.c_str());
        if (index == 15) stime = std::atoll(field.c_str());
    }
    return (utime < 0 || stime < 0) ? -1 : utime + stime;
}

// Run time of all threads of `pid` in seconds from their schedstat, or -1.
double RunSeconds(long pid) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    long long nanos = -1;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long run = -1;
        if (!(schedstat >> run)) return -1;
        nanos = (nanos < 0 ? 0 : nanos) + run;
    }
    return nanos < 0 ? -1 : static_cast<double>(nanos) / 1e9;
}

// Context switches of all threads of `pid` so far: voluntary (the thread slept and was
// woken) and involuntary (it was preempted). {-1, -1} when the process is gone.
struct Switches {
    long long Voluntary = -1;
    long long Involuntary = -1;
};

Switches ContextSwitches(long pid) {
    Switches total;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            long long* field = nullptr;
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) field = &total.Voluntary;
            if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) field = &total.Involuntary;
            if (field == nullptr) continue;
            if (*field < 0) *field = 0;
            *field += std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    return total;
}

long ReadPid(const std::string& path) {
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return pid;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--seconds") options.Seconds = std::atof(value());
        else if (arg == "--warmup") options.Warmup = std::atof(value());
        else if (arg == "--frame-size") options.FrameSize = std::atol(value());
        else if (arg == "--fill-regions") options.FillRegions = true;
        else if (arg == "--pid-file") options.PidFile = value();
        else if (arg == "--label") options.Label = value();
        else if (arg == "--tick-ms") options.TickMs = std::atof(value());
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return options.Seconds > 0 && options.Warmup >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;

    FilledRegions regions;
    std::string fault;
    if (options.FillRegions && !regions.Open(fault)) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        return 1;
    }
    std::array<int, 4> listeners{-1, -1, -1, -1};
    const std::uint16_t port = Listen(listeners);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on the four host addresses\n");
        return 1;
    }
    std::array<HostRecord, 4> records;
    std::vector<std::thread> threads;
    for (int h = 0; h < 4; ++h) {
        threads.emplace_back([&, h] { Serve(listeners[h], records[h], options); });
    }
    std::printf("READY %u\n", port);
    std::fflush(stdout);

    const auto begun = Clock::now();
    while (!gFirstSeen) {
        if (Clock::now() - begun > kFirstFrameLimit) {
            gStop = true;
            for (auto& t : threads) t.join();
            std::fprintf(stderr, "no frame arrived\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Clock::time_point windowStart{Clock::duration(gWindowStart.load())};
    const Clock::time_point windowEnd{Clock::duration(gWindowEnd.load())};
    std::this_thread::sleep_until(windowStart);
    const long pid = options.PidFile.empty() ? 0 : ReadPid(options.PidFile);
    const long long cpuStart = pid > 0 ? CpuTicks(pid) : -1;
    const double runStart = pid > 0 ? RunSeconds(pid) : -1;
    const Switches switchesStart = pid > 0 ? ContextSwitches(pid) : Switches{};
    const auto cpuWallStart = Clock::now();
    std::this_thread::sleep_until(windowEnd);
    const long long cpuEnd = pid > 0 ? CpuTicks(pid) : -1;
    const double runEnd = pid > 0 ? RunSeconds(pid) : -1;
    const Switches switchesEnd = pid > 0 ? ContextSwitches(pid) : Switches{};
    const double cpuWall = std::chrono::duration<double>(Clock::now() - cpuWallStart).count();
    gStop = true;
    for (auto& t : threads) t.join();
    for (int fd : listeners) ::close(fd);

    for (int h = 0; h < 4; ++h) {
        HostRecord& r = records[h];
        std::vector<double> gaps;
        for (std::size_t i = 1; i < r.Starts.size(); ++i) {
            gaps.push_back(std::chrono::duration<double, std::milli>(r.Starts[i] - r.Starts[i - 1])
                               .count());
        }
        const double maxGap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        const auto longer = [&](double share) {
            return options.TickMs <= 0 ? 0LL
                                       : static_cast<long long>(std::count_if(
                                             gaps.begin(), gaps.end(), [&](double gap) {
                                                 return gap > share * options.TickMs;
                                             }));
        };
        std::printf("%-7s %c %7zu %8.1f %8.2f %8.2f %8.2f %8.2f %8.2f %6llu %5llu %6lld %6lld\n",
                    options.Label.c_str(), 'A' + h, r.Starts.size(),
                    static_cast<double>(r.Starts.size()) / options.Seconds,
                    Percentile(gaps, 0.5), Percentile(gaps, 0.99), maxGap,
                    Percentile(r.EchoToNextMs, 0.5), Percentile(r.EchoToNextMs, 0.99),
                    static_cast<unsigned long long>(r.Faults),
                    static_cast<unsigned long long>(r.Connections), longer(1.25), longer(1.5));
    }
    if (runStart >= 0 && runEnd >= 0 && cpuWall > 0) {
        const double seconds = runEnd - runStart;
        std::printf("CPU %s %.3f %.2f\n", options.Label.c_str(), seconds, 100.0 * seconds / cpuWall);
    } else if (cpuStart >= 0 && cpuEnd >= 0 && cpuWall > 0) {
        const double seconds = static_cast<double>(cpuEnd - cpuStart) /
                               static_cast<double>(::sysconf(_SC_CLK_TCK));
        std::printf("CPU %s %.2f %.1f\n", options.Label.c_str(), seconds, 100.0 * seconds / cpuWall);
    }
    if (switchesStart.Voluntary >= 0 && switchesEnd.Voluntary >= 0 && cpuWall > 0) {
        std::printf("WAKE %s %.0f %.0f\n", options.Label.c_str(),
                    static_cast<double>(switchesEnd.Voluntary - switchesStart.Voluntary) / cpuWall,
                    static_cast<double>(switchesEnd.Involuntary - switchesStart.Involuntary) /
                        cpuWall);
    }
    return 0;
}

// tess-reply-flood: a flood of UDP datagrams at the server's reply port, on loopback only.
//
//   tess-reply-flood --port N [--rate PER_SECOND] [--seconds S] [--size BYTES] [--to 127.x.y.z]
//
// Sends `size`-byte datagrams (default 4: a reply carrying a size, as a host answers) at
// `rate` a second (at most 200,000) for `seconds` (at most 120) to the address (default
// 127.0.0.1; only 127.0.0.0/8 is accepted) and prints how many went out. Exit status 0, 2
// bad arguments or no socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "tess-reply-flood: %s\n", why.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    double rate = 5000, seconds = 5;
    std::size_t size = 4;
    std::string to = "127.0.0.1";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--port") port = std::atoi(value.c_str());
        else if (arg == "--rate") rate = std::atof(value.c_str());
        else if (arg == "--seconds") seconds = std::atof(value.c_str());
        else if (arg == "--size") size = static_cast<std::size_t>(std::atol(value.c_str()));
        else if (arg == "--to") to = value;
        else Usage("unknown argument " + arg);
    }
    if (port <= 0 || port > 65535) Usage("--port N is needed");
    if (rate <= 0 || rate > 200000) Usage("--rate lies from 1 to 200000");
    if (seconds <= 0 || seconds > 120) Usage("--seconds lies from 0 to 120");
    if (size < 1 || size > 1472) Usage("--size lies from 1 to 1472");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Loopback only, whatever the caller asks.
    if (::inet_pton(AF_INET, to.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        Usage("--to must be a 127.0.0.0/8 address");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Usage("no socket");
    // A reply's size field is little-endian; 4 bytes read as 1037, as a host answers.
    std::vector<std::uint8_t> datagram(size, 0);
    const std::uint8_t reply[4] = {0x0D, 0x04, 0, 0};
    for (std::size_t b = 0; b < size && b < 4; ++b) datagram[b] = reply[b];

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto total = static_cast<std::uint64_t>(rate * seconds);
    std::uint64_t sent = 0, refused = 0;
    // Paced in 1 ms steps: each step sends what the rate owes by then.
    while (sent + refused < total) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > seconds + 1) break;
        const auto owed = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(elapsed * rate));
        while (sent + refused < owed) {
            if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                         sizeof address) == static_cast<ssize_t>(datagram.size())) {
                ++sent;
            } else {
                ++refused;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sent %llu datagrams of %zu bytes to %s:%d in %.2f s (%llu refused)\n",
                static_cast<unsigned long long>(sent), size, to.c_str(), port, took,
                static_cast<unsigned long long>(refused));
    return 0;
}

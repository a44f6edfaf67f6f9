// Test helpers: the server's side of the wire, built by hand, talking to a tess-host.
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tooltest {

namespace {

// Plays the server towards a host under test over plain IPv4 sockets. A frame goes through Sealed
// to gain its check byte, then out through TcpPeer as a length-prefixed message or through UdpPeer
// as one datagram. Replies are read behind a poll with a time limit, so a silent host costs a test
// a bounded wait. Connect or Bind has to succeed before anything is sent or read, since they fill
// the descriptor that the destructors close.
sockaddr_in Address(const std::string& address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

// The sum wraps at 256: {0xFF, 0x02} adds up to 257 and gets 0x01, while an empty frame gets 0x00.
Bytes Sealed(const Bytes& frame, std::optional<std::uint8_t> checksum) {
    unsigned sum = 0;
    for (auto b : frame) sum += b;
    Bytes out = frame;
    out.push_back(checksum ? *checksum : static_cast<std::uint8_t>(sum % 256));
    return out;
}

TcpPeer::~TcpPeer() {
    if (FFd >= 0) close(FFd);
}

bool TcpPeer::Connect(const std::string& address, int port) {
    const sockaddr_in to = Address(address, port);
    // Up to 200 tries with 25 ms between them give a starting host about five seconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(FFd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
        close(FFd);
        // Without this, the destructor would close the same descriptor number again after the last
        // failed try.
        FFd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// The length is sent as given, whatever the size of the bytes: 5 goes out as 05 00 00 00 and -1 as
// FF FF FF FF.
bool TcpPeer::SendFrame(std::int32_t length, const Bytes& bytes) {
    std::uint8_t prefix[4];
    auto bits = static_cast<std::uint32_t>(length);
    for (auto& b : prefix) {
        b = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    return send(FFd, prefix, 4, MSG_NOSIGNAL) == 4 &&
           send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

TcpPeer::ReadStatus TcpPeer::ReadByte(std::uint8_t& byte, int timeoutMs) {
    if (!Readable(FFd, timeoutMs)) return ReadStatus::Nothing;
    // A closed connection also polls as readable; recv then gives 0 or an error instead of a byte.
    const ssize_t got = recv(FFd, &byte, 1, 0);
    return got == 1 ? ReadStatus::Byte : ReadStatus::Closed;
}

UdpPeer::~UdpPeer() {
    if (FFd >= 0) close(FFd);
}

bool UdpPeer::Bind(const std::string& address, int port) {
    FFd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in local = Address(address, port);
    return FFd >= 0 && bind(FFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool UdpPeer::SendTo(const std::string& address, int port, const Bytes& datagram) {
    const sockaddr_in to = Address(address, port);
    return sendto(FFd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

std::optional<Bytes> UdpPeer::Receive(int timeoutMs) {
    if (!Readable(FFd, timeoutMs)) return std::nullopt;
    // Larger than the biggest IPv4 datagram, so nothing is cut off; an empty datagram comes back
    // as an empty value, not as nullopt.
    Bytes buffer(65536);
    const ssize_t got = recv(FFd, buffer.data(), buffer.size(), 0);
    if (got < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
}

}  // namespace tooltest

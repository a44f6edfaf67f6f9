// The computer's IPv4 interfaces, read through GetAdaptersAddresses.
#include "platform/NetworkInterfaces.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

namespace tess {

namespace {

// Converts UTF-16 to UTF-8 in two calls, the first measuring and the second writing. The length -1
// makes both count the terminator: "Wi-Fi" measures 6, so the string gets 5 characters and the
// second call's NUL lands on the string's own terminator.
std::string Narrow(const wchar_t* text) {
    if (!text) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 an empty text.
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<TNetworkInterface> ListIPv4Interfaces() {
    std::vector<TNetworkInterface> list;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call puts the size it needs into `size`, and the next pass grows the buffer
    // to it. Adapters may be added between two calls, hence more than one retry; after four the
    // list is given up as empty.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return list;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        const std::string name = Narrow(adapter->FriendlyName);
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET) continue;
            const auto* in = reinterpret_cast<const sockaddr_in*>(address);
            const unsigned long value = ntohl(in->sin_addr.s_addr);
            const std::string text = std::to_string((value >> 24) & 255) + "." +
                                     std::to_string((value >> 16) & 255) + "." +
                                     std::to_string((value >> 8) & 255) + "." +
                                     std::to_string(value & 255);
            list.push_back({name, text});
        }
    }
    return list;
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Going in, the size counts the terminator; coming back, it is the length without it, so 0
    // means an empty name.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size) || size == 0) return "localhost";
    return Narrow(name);
}

}  // namespace tess

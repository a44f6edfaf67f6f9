// TRunningTransport: the transport and the endpoint that run for one host, not the panel's.
#pragma once

#include <string>

namespace tess {

struct TRunningTransport {
    enum class TKind { None, Tcp, Udp };
    // None: no transport started (start-up failed, or before it ran).
    TKind Kind = TKind::None;
    // TCP: the address the worker was made with; UDP: the address the last tick sent to.
    std::string Address;
};

}  // namespace tess

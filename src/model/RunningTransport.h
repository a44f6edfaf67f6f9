// TRunningTransport: the transport and the endpoint that run for one host, not the panel's.
#pragma once

#include <cstdint>
#include <string>

namespace tess {

struct TRunningTransport {
    enum class TKind { None, Tcp, Udp, Sacn, SacnMulticast, ArtNet };
    // None: no transport started (start-up failed, or before it ran).
    TKind Kind = TKind::None;
    // TCP: the address the worker was made with; UDP, sACN and Art-Net: the address the last
    // tick's panel gave (sACN multicast sends to the universes' groups instead).
    std::string Address;
    // sACN and Art-Net: the first of the host's two universe numbers.
    std::int32_t FirstUniverse = 0;
    // The local address every output sends from ("": the system's choice), and whether it
    // was missing from the computer at the last look.
    std::string SendFrom;
    bool SendFromMissing = false;
    // The saved protocol, universe or address to send from differ from what runs.
    bool ChoicesDiffer = false;
};

}  // namespace tess

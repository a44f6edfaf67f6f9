// TClientConnectionThread: one host's TCP worker with its one-slot mailbox.
#pragma once

#include <cstdint>
#include <string>

#include "transport/TClientConnectionThreadCallback.h"

// Public interface as used by the send cycle; private fields are the worker's own.
class TClientConnectionThread {
public:
    // Starts the worker. `source` is the host's send buffer (not owned; may be null);
    // `size` is the frame size on the wire (P + 1); `index` is the host number 1..4.
    TClientConnectionThread(const std::string& host, std::uint16_t port,
                            TClientConnectionThreadCallback* callback, std::int32_t size,
                            std::int32_t index, const std::uint8_t* source);
    // Destroy: ends the worker promptly whatever it is doing, then frees.
    ~TClientConnectionThread();
    TClientConnectionThread(const TClientConnectionThread&) = delete;
    TClientConnectionThread& operator=(const TClientConnectionThread&) = delete;

    // UI thread: copy the newest frame from the source into the mailbox.
    void PostFrame();
};

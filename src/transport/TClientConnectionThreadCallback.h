// The interface through which a TCP worker reports log lines and link changes.
#pragma once

#include <string>

class TClientConnectionThreadCallback {
public:
    virtual ~TClientConnectionThreadCallback() = default;
    // A log line; called on the worker thread.
    virtual void Log(const std::string& text) = 0;
    // Host 1..4 link up or down; called on the worker thread, must not wait for the UI.
    virtual void SetLinkState(int host, bool connected) = 0;
};

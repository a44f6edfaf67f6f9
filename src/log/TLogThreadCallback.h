// The interface through which the log thread delivers a batch of log lines.
#pragma once

#include <string>

class TLogThreadCallback {
public:
    virtual ~TLogThreadCallback() = default;
    // Deliver one batch: lines joined by CR LF, trimmed. Called on the log thread.
    virtual void WriteLog(const std::string& text) = 0;
};

// HostFiguresText: a host's delivery figures as the lines both windows show.
#include "ui/HostFiguresText.h"

#include <cstdio>

namespace tess {

namespace {

std::string Millis(std::uint32_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
    return text;
}

std::string Since(std::int64_t ms) {
    if (ms < 0) return "never";
    char text[32];
    if (ms < 10000) {
        std::snprintf(text, sizeof text, "%.1f s ago", static_cast<double>(ms) / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%lld s ago", static_cast<long long>(ms / 1000));
    }
    return text;
}

}  // namespace

std::string HostFiguresText(char hostLetter, const std::string& address, bool tcp,
                            const THostFiguresSnapshot& f) {
    std::string text = "Host ";
    text += hostLetter;
    text += ": " + address + (tcp ? " (TCP)" : " (UDP)") + "\n";
    text += (tcp ? "Frames sent " : "Datagrams sent ") + std::to_string(f.SentPerSecond) +
            "/s, " + (tcp ? "acknowledged " : "replies ") + std::to_string(f.AckedPerSecond) +
            "/s\n";
    if (f.RoundTrips == 0) {
        text += "Round trip: none in the last 10 s\n";
    } else {
        text += "Round trip " + Millis(f.LastRoundTripUs) + ", median " +
                Millis(f.MedianRoundTripUs) + ", largest " + Millis(f.MaxRoundTripUs) +
                " (10 s)\n";
    }
    if (tcp) {
        text += "Connects " + std::to_string(f.Connects) + ", disconnects " +
                std::to_string(f.Disconnects) + "\n";
    }
    text += "Last good answer: " + Since(f.SinceLastGoodMs) + "\n";
    text += "Last failure: ";
    text += f.LastFailure == THostFailure::None ? "none" : HostFailureText(f.LastFailure);
    return text;
}

}  // namespace tess

// HostFiguresText: a host's delivery figures and input freshness as the lines both windows show.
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
    // A negative age means that the event has not happened.
    if (ms < 0) return "never";
    char text[32];
    if (ms < 10000) {
        std::snprintf(text, sizeof text, "%.1f s ago", static_cast<double>(ms) / 1000.0);
    } else {
        // Whole seconds are cut, not rounded: 12900 ms reads "12 s ago", while 9999 ms, still in
        // the branch above, reads "10.0 s ago".
        std::snprintf(text, sizeof text, "%lld s ago", static_cast<long long>(ms / 1000));
    }
    return text;
}

bool IsLighting(TRunningTransport::TKind kind) {
    using K = TRunningTransport::TKind;
    // These kinds get no acknowledgement, so both the heading and the figures take a separate path
    // for them.
    return kind == K::Sacn || kind == K::SacnMulticast || kind == K::ArtNet;
}

std::string Dotted(std::int32_t group) {
    return "239.255." + std::to_string((group >> 8) & 255) + "." + std::to_string(group & 255);
}

// "sACN universes 1 and 2 to 198.18.0.2, unicast; no acknowledgement in this protocol"
std::string LightingHeading(const TRunningTransport& running) {
    using K = TRunningTransport::TKind;
    const std::int32_t first = running.FirstUniverse;
    std::string text = running.Kind == K::ArtNet ? "Art-Net" : "sACN";
    text += " universes " + std::to_string(first) + " and " + std::to_string(first + 1) + " to ";
    // Multicast names one address for each universe, derived from its number; the other kinds,
    // Art-Net included, name the one address in running.Address.
    if (running.Kind == K::SacnMulticast) {
        text += Dotted(first) + " and " + Dotted(first + 1) + ", multicast";
    } else {
        text += running.Address + ", unicast";
    }
    return text + "; no acknowledgement in this protocol";
}

std::string Heading(char hostLetter, const TRunningTransport& running,
                    const THostPanelEndpoint& panel) {
    std::string text = "Host ";
    text += hostLetter;
    text += ": ";
    using K = TRunningTransport::TKind;
    // Lighting kinds return before the panel is compared, so their heading does not mention a
    // differing panel address or transport.
    if (IsLighting(running.Kind)) return text + LightingHeading(running);
    // With nothing running there is no endpoint to compare, so the panel's own is shown.
    if (running.Kind == K::None)
        return text + panel.Address + (panel.Tcp ? " (TCP)" : " (UDP)") + "; no transport runs";
    const bool tcp = running.Kind == K::Tcp;
    // Lighting and None have already returned, so anything other than TCP is worded as UDP from
    // here on.
    const bool otherTransport = tcp != panel.Tcp;
    const bool otherAddress = running.Address != panel.Address;
    if (!otherTransport && !otherAddress) return text + running.Address + (tcp ? " (TCP)" : " (UDP)");
    text += (tcp ? "TCP to " : "UDP to ") + running.Address + "; ";
    const char* chosen = panel.Tcp ? "TCP" : "UDP";
    if (otherTransport && otherAddress) {
        text += chosen;
        text += " and the new address are used from the next start";
    } else if (otherTransport) {
        text += chosen;
        text += " is used from the next start";
    } else {
        text += "the new address is used from the next start";
    }
    return text;
}

}  // namespace

std::string HostFiguresText(char hostLetter, const TRunningTransport& running,
                            const THostPanelEndpoint& panel, const THostFiguresSnapshot& f) {
    std::string heading = Heading(hostLetter, running, panel);
    // Added for any kind of transport, and it may follow a notice about the panel in the same
    // line.
    if (running.ChoicesDiffer) heading += "; the saved output choices are used from the next start";
    heading += "\n";
    // Both endings carry their own line break, so the figures start on a new line whether or not
    // the address is missing.
    if (!running.SendFrom.empty()) {
        heading += "Sending from " + running.SendFrom +
                   (running.SendFromMissing
                        ? ": that address is not on this computer, so nothing is sent\n"
                        : "\n");
    }
    // Returns early, leaving out the lines on replies, round trips, connects and answers, which
    // need a host that responds.
    if (IsLighting(running.Kind)) {
        // SentPerSecond counts frames, and each goes out as one packet per universe: 44 frames
        // read as 88 packets.
        std::string text = heading + "Packets sent " + std::to_string(f.SentPerSecond * 2) +
                           "/s (two universes a frame)\n";
        // Zero gaps get words of their own, so that missing data is not shown as gaps of 0.0 ms.
        if (f.Gaps == 0) {
            text += "Gaps: none in the last 10 s";
        } else {
            text += "Gaps " + Millis(f.MedianGapUs) + " median, " + Millis(f.P99GapUs) +
                    " p99, " + Millis(f.MaxGapUs) + " largest, " + std::to_string(f.LateGaps) +
                    " late (10 s)";
        }
        return text;
    }
    // With no transport running, the wording follows the panel's choice and so agrees with the
    // heading.
    const bool tcp = running.Kind == TRunningTransport::TKind::None
                         ? panel.Tcp
                         : running.Kind == TRunningTransport::TKind::Tcp;
    std::string text = heading;
    text += (tcp ? "Frames sent " : "Datagrams sent ") + std::to_string(f.SentPerSecond) +
            "/s, " + (tcp ? "acknowledged " : "replies ") + std::to_string(f.AckedPerSecond) +
            "/s\n";
    if (f.Gaps == 0) {
        text += "Gaps: none in the last 10 s\n";
    } else {
        text += "Gaps " + Millis(f.MedianGapUs) + " median, " + Millis(f.P99GapUs) + " p99, " +
                Millis(f.MaxGapUs) + " largest, " + std::to_string(f.LateGaps) + " late (10 s)\n";
    }
    // Tested apart from the gaps, because frames can go out without any answer coming back.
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
    // The last line has no line break; HostMonitorText adds one before it appends the input lines.
    text += f.LastFailure == THostFailure::None ? "none" : HostFailureText(f.LastFailure);
    return text;
}

std::string UniverseFreshnessText(int universe, const TUniverseFreshness& f) {
    std::string text = "Universe " + std::to_string(universe) + ": ";
    // Being empty and having an age are independent: a universe without text can still read
    // "empty, changed 3.0 s ago".
    text += f.HasText ? std::to_string(f.Channels) + (f.Channels == 1 ? " channel" : " channels")
                      : std::string("empty");
    // The negative case is handled here because Since would turn it into "changed never".
    text += f.SinceChangeMs < 0 ? ", nothing written yet" : ", changed " + Since(f.SinceChangeMs);
    return text;
}

std::string HostInputText(int firstUniverse, const std::string& selectionItem,
                          const TUniverseFreshness& first, const TUniverseFreshness& second) {
    // The second universe is numbered one above the first, so `second` must hold that universe's
    // freshness.
    if (firstUniverse > 0) {
        return UniverseFreshnessText(firstUniverse, first) + "\n" +
               UniverseFreshnessText(firstUniverse + 1, second);
    }
    if (selectionItem.empty()) return "No universes: nothing selected";
    return "No universes: " + selectionItem + " is a test pattern";
}

std::string HostFiguresText(const THostFiguresView& view) {
    // Hosts 1 to 4 become the letters A to D, so host 3 gives 'C'; the range check keeps other
    // numbers from producing some other character.
    if (view.Host < 1 || view.Host > 4) return {};
    return HostFiguresText(static_cast<char>('A' + view.Host - 1), view.Running, view.Panel,
                           view.Figures);
}

std::string HostMonitorText(const THostMonitorView& view) {
    // Checked here as well, since an empty result from HostFiguresText would otherwise still be
    // followed by a line break and the input lines.
    if (view.Figures.Host < 1 || view.Figures.Host > 4) return {};
    return HostFiguresText(view.Figures) + "\n" +
           HostInputText(view.FirstUniverse, view.SelectionItem, view.First, view.Second);
}

}  // namespace tess

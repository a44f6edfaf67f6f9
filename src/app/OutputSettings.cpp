// [Outputs] at start: reading notes, the plan per host, and its start-up report.
#include "app/OutputSettings.h"

#include "app/IniFile.h"
#include "platform/Resolve.h"

namespace tess {

namespace {

// Turns the [Outputs] settings into what each host runs by. The load first leaves a note for each
// host with unreadable text; planning looks at those notes before the parsed values, so the notes
// must be written first. A value that cannot be used costs only its own host or the interface
// choice and adds a sentence to the report. The comparison with the running plan makes a fresh
// plan from the settings, so both sides have passed the same rules.
constexpr char kLetters[4] = {'A', 'B', 'C', 'D'};
constexpr const char* kSection = "Outputs";

std::string HostName(std::size_t host) { return std::string("host ") + kLetters[host]; }

std::string Key(const char* prefix, std::size_t host) {
    return std::string(prefix) + kLetters[host];
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void NoteUnreadableOutputs(const TIniFile& ini, TSettings& settings) {
    for (std::size_t h = 0; h < 4; ++h) {
        std::string note;
        // The protocol is checked first and the universe only if the protocol is missing or
        // readable, so a host gets at most one note.
        if (const auto text = ini.Get(kSection, Key("Protocol", h));
            text && !ParseOutputProtocol(*text)) {
            note = Key("Protocol", h) + "=" + Quoted(*text) +
                   " in [Outputs] is none of \"sACN\", \"sACN multicast\" or \"Art-Net\"";
        } else if (const auto universe = ini.Get(kSection, Key("Universe", h));
                   universe && ReadIniInteger(*universe, 0) != ReadIniInteger(*universe, 1)) {
            // Text that is no number gives back the default, so reading it with 0 and then 1 gives
            // two different results; "7" gives 7 both times and gets no note.
            note = Key("Universe", h) + "=" + Quoted(*universe) + " in [Outputs] is not a number";
        }
        if (!note.empty()) note += ": " + HostName(h) + " is sent by the window's transport.";
        // Stored even when empty, which clears a note left by an earlier load.
        settings.OutputUnreadable[h] = note;
    }
}

TOutputPlan PlanOutputs(const TSettings& settings) {
    TOutputPlan plan;
    for (std::size_t h = 0; h < 4; ++h) {
        if (!settings.OutputUnreadable[h].empty()) {
            plan.Report.push_back(settings.OutputUnreadable[h]);
            continue;
        }
        const auto protocol = OutputProtocolFromIndex(settings.OutputProtocol[h]);
        // An index that names no protocol is treated like the window's transport, without a report
        // line, and the universe is then not looked at.
        if (!protocol || *protocol == TOutputProtocol::WindowTransport) continue;
        const std::int32_t first = settings.OutputUniverse[h];
        // The check covers the host's pair, so a first universe within the range is still refused
        // if the second falls outside.
        if (!UniverseInRange(*protocol, first)) {
            plan.Report.push_back(
                Key("Universe", h) + "=" + std::to_string(first) + " in [Outputs]: " +
                HostName(h) + "'s two universes are not both within " +
                std::string(OutputProtocolName(*protocol)) + "'s " +
                std::to_string(LowestUniverse(*protocol)) + " to " +
                std::to_string(HighestUniverse(*protocol)) + "; " + HostName(h) +
                " is sent by the window's transport.");
            continue;
        }
        plan.Hosts[h] = {*protocol, first};
    }
    if (!settings.OutputInterface.empty()) {
        if (ParseDottedIpv4(settings.OutputInterface)) {
            plan.Interface = settings.OutputInterface;
        } else {
            plan.Report.push_back("Interface=" + Quoted(settings.OutputInterface) +
                                  " in [Outputs] is not an IPv4 address: the outputs send "
                                  "through the system's choice.");
        }
    }
    return plan;
}

// A saved universe out of range plans as the window's transport, so it is no difference for a host
// that already runs that way.
bool OutputChoicesDiffer(const TSettings& settings, const TOutputPlan& running) {
    const TOutputPlan saved = PlanOutputs(settings);
    for (std::size_t h = 0; h < 4; ++h) {
        if (saved.Hosts[h].Protocol != running.Hosts[h].Protocol) return true;
        // The protocols are equal here, so testing one side is enough; under the window's
        // transport a changed universe has no effect and is not counted.
        if (saved.Hosts[h].Protocol != TOutputProtocol::WindowTransport &&
            saved.Hosts[h].FirstUniverse != running.Hosts[h].FirstUniverse) {
            return true;
        }
    }
    return saved.Interface != running.Interface;
}

}  // namespace tess

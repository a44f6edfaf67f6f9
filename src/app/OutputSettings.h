// [Outputs] at start: what each host runs by, the address to send from, and what is said of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/HostOutput.h"
#include "model/OutputProtocol.h"
#include "app/Settings.h"

namespace tess {

class TIniFile;

// Part of the load: notes in settings.OutputUnreadable each host whose ProtocolX or UniverseX
// text in [Outputs] cannot be read.
void NoteUnreadableOutputs(const TIniFile& ini, TSettings& settings);

struct TOutputPlan {
    std::array<THostOutput, 4> Hosts;
    // The dotted local address every output sends from; "" for the system's choice.
    std::string Interface;
    // One sentence for the start-up report per value that could not be used.
    std::vector<std::string> Report;
};

// The plan the settings give: a host whose values cannot be read, or whose universe pair is
// outside its protocol's range, runs by the window's transport; an Interface text that is not
// a dotted IPv4 address leaves the choice to the system.
TOutputPlan PlanOutputs(const TSettings& settings);

// Whether the saved choices (protocols, universes, the address to send from) differ from
// what runs. Values that could not be used count as the plan read them.
bool OutputChoicesDiffer(const TSettings& settings, const TOutputPlan& running);

}  // namespace tess

// TServer's figures: a host's delivery figures and gaps, the views the fronts turn into their
// lines, and the monitor's copy of the last sealed frame.
#include "server/ServerState.h"

#include <algorithm>

#include "app/WindowBinding.h"

namespace tess {

// Answers the fronts' questions about one host from the state the server shares with its workers.
// Host numbers run from 1 to 4 and index the arrays as host - 1, so each entry checks the number
// first and gives an empty result for a bad one. HostMonitorView builds on HostFiguresView, which
// takes its numbers from HostFigures.
THostFiguresSnapshot TServer::HostFigures(int host) const {
    if (!ValidHost(host)) return {};
    return FState->Figures[host - 1].Read(SteadyMillis(FState->Options.SteadyClock()),
                                          FState->Settings.TmrFriq);
}

THostGapSamples TServer::HostGaps(int host) const {
    if (!ValidHost(host)) return {};
    return FState->Figures[host - 1].ReadGaps(FState->Settings.TmrFriq);
}

THostFiguresView TServer::HostFiguresView(int host) const {
    if (!ValidHost(host)) return {};
    const TState& state = *FState;
    const THostPanelSnapshot panel = state.Front.ReadPanel();
    THostFiguresView view;
    view.Host = host;
    view.Running = state.SendCycle ? state.SendCycle->Running(host) : TRunningTransport{};
    // The menu's choices are gathered into a copy, so Settings keeps the loaded values while the
    // window's present choices are compared with the plan made at start-up.
    TSettings saved = state.Settings;
    TWindowBinding::GatherHostMenu(state.Front, saved);
    view.Running.ChoicesDiffer = OutputChoicesDiffer(saved, state.Outputs);
    view.Panel = {panel.HostAddress[host - 1], panel.TcpChosen};
    view.Figures = HostFigures(host);
    return view;
}

THostMonitorView TServer::HostMonitorView(int host) const {
    if (!ValidHost(host)) return {};
    const TState& state = *FState;
    const int selection = state.Front.ReadPanel().SourceIndex[host - 1];
    const auto items = SelectorItems();
    const auto freshness = [&](int universe) {
        return state.Regions ? state.Regions->Freshness(universe) : TUniverseFreshness{};
    };
    THostMonitorView view;
    view.Figures = HostFiguresView(host);
    view.FirstUniverse = FirstUniverseOf(selection);
    // A selection below 0 or past the last item gives an empty text instead of an index outside
    // the list.
    view.SelectionItem = selection >= 0 && static_cast<std::size_t>(selection) < items.size()
                             ? std::string(items[static_cast<std::size_t>(selection)])
                             : std::string();
    view.First = freshness(view.FirstUniverse);
    view.Second = freshness(view.FirstUniverse + 1);
    return view;
}

std::size_t TServer::CopyLastFrame(int host, std::span<std::uint8_t> out) const {
    const TState& state = *FState;
    if (!ValidHost(host) || !state.SendCycle || state.Destroyed) return 0;
    const TSendBuffer& buffer = state.SendCycle->SendBuffers()[host - 1];
    // The shorter length wins: a 100-byte span and a packet size of 512 copy 100 bytes.
    const std::size_t count = std::min(out.size(), state.SendCycle->PacketSize());
    std::copy_n(buffer.begin(), count, out.begin());
    return count;
}

}  // namespace tess

// THostPanelSnapshot: the host panel as one tick reads it, plain data for the core and the fronts.
#pragma once

#include <array>
#include <string>

namespace tess {

// The host panel as it stands at the start of one tick. Host index 0..3 is A..D.
struct THostPanelSnapshot {
    std::array<bool, 4> HostEnabled{};
    // Selector item index (into SelectorItems), or -1 when nothing is selected.
    std::array<int, 4> SourceIndex{-1, -1, -1, -1};
    std::array<std::string, 4> HostAddress{};
    // TCP when the "TCP" button is checked, otherwise UDP.
    bool TcpChosen = true;
    // "ON TXT OUT".
    bool TxtOut = false;
};

}  // namespace tess

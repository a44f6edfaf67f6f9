// THostFiguresView, THostMonitorView: what the core gives the windows of one host's figures.
#pragma once

#include <string>

#include "model/HostFiguresSnapshot.h"
#include "model/RunningTransport.h"
#include "model/UniverseFreshness.h"

namespace tess {

// The panel's view of one host: its address field and the transport button checked.
struct THostPanelEndpoint {
    std::string Address;
    bool Tcp = true;
};

// One host's figures with what runs and what the panel would change, read at one moment.
struct THostFiguresView {
    // Host 1..4; 0 for a number outside them, whose text is empty.
    int Host = 0;
    TRunningTransport Running;
    THostPanelEndpoint Panel;
    THostFiguresSnapshot Figures;
};

// The monitor's view of one host: its figures, then the input of its selection.
struct THostMonitorView {
    THostFiguresView Figures;
    // The first of the selection's two universes (0: the selection carries none) and the
    // selection's item ("": nothing selected).
    int FirstUniverse = 0;
    std::string SelectionItem;
    TUniverseFreshness First;
    TUniverseFreshness Second;
};

}  // namespace tess

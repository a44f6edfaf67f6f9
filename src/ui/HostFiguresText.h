// HostFiguresText: a host's delivery figures and input freshness as the lines both windows show.
#pragma once

#include <string>

#include "app/HostFiguresSnapshot.h"
#include "app/RunningTransport.h"
#include "app/UniverseFreshness.h"

namespace tess {

// The panel's view of one host: its address field and the transport button checked.
struct THostPanelEndpoint {
    std::string Address;
    bool Tcp = true;
};

// The heading, "Host A: 127.0.0.71 (TCP)", names what runs; where the panel differs it says
// so ("Host A: TCP to 127.0.0.71; the new address is used from the next start"). Then the
// figures, one per line, joined by "\n", in the words of the transport that runs.
std::string HostFiguresText(char hostLetter, const TRunningTransport& running,
                            const THostPanelEndpoint& panel, const THostFiguresSnapshot& figures);

// "Universe 1: 512 channels, changed 0.0 s ago"; "Universe 2: empty, nothing written yet".
std::string UniverseFreshnessText(int universe, const TUniverseFreshness& freshness);

// The monitor's input lines for a selection that carries universes `firstUniverse` and the
// next (two lines), or, for `firstUniverse` 0, one line naming the selection's item (empty:
// nothing selected): "No universes: RND is a test pattern".
std::string HostInputText(int firstUniverse, const std::string& selectionItem,
                          const TUniverseFreshness& first, const TUniverseFreshness& second);

}  // namespace tess

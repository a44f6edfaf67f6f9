// HostFiguresText: a host's delivery figures and input freshness as the lines both windows show.
#pragma once

#include <string>

#include "model/HostFiguresSnapshot.h"
#include "model/HostFiguresView.h"
#include "model/RunningTransport.h"
#include "model/UniverseFreshness.h"

namespace tess {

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

// The lines of the core's view of one host, headed by its letter: the host rows' tooltip
// (the same as HostFiguresText above); "" for a view of no host.
std::string HostFiguresText(const THostFiguresView& view);

// The monitor's lines: the figures, then whether the universes of the host's selection are
// fresh; "" for a view of no host.
std::string HostMonitorText(const THostMonitorView& view);

}  // namespace tess

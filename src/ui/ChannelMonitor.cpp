// TChannelMonitor: the copy of a host's last frame and the cells a refresh changed.
#include "ui/ChannelMonitor.h"

namespace tess {

const std::vector<int>& TChannelMonitor::Update(std::span<const std::uint8_t> frame) {
    FChanged.clear();
    FChanged.reserve(kCells);
    for (int cell = 0; cell < kCells; ++cell) {
        const auto at = static_cast<std::size_t>(cell);
        const std::uint8_t value = at < frame.size() ? frame[at] : 0;
        if (FFirst || value != FValues[at]) {
            FValues[at] = value;
            FChanged.push_back(cell);
        }
    }
    FFirst = false;
    return FChanged;
}

}  // namespace tess

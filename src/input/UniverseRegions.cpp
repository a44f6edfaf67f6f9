// The eight universe regions: create-or-open and map at start-up, read and follow per tick, close.
#include "input/UniverseRegions.h"

#include <utility>

#include "platform/NamedRegion.h"

namespace tess {

const std::array<std::string, kUniverseCount> kProductionRegionNames = {
    "Tessavirel3Dwiev",  "Tessavirel3Dwiev2", "Tessavirel3Dwiev3", "Tessavirel3Dwiev4",
    "Tessavirel3Dwiev5", "Tessavirel3Dwiev6", "Tessavirel3Dwiev7", "Tessavirel3Dwiev8",
};

TUniverseRegions::TUniverseRegions(std::array<std::string, kUniverseCount> names,
                                   MessageCallback message, Clock clock)
    : FNames(std::move(names)), FMessage(std::move(message)), FClock(std::move(clock)) {
    for (auto& region : FRegions) region = std::make_unique<NamedRegion>();
}

TUniverseRegions::~TUniverseRegions() { Close(); }

void TUniverseRegions::Open() {
    for (int i = 0; i < kUniverseCount; ++i) {
        NamedRegion& region = *FRegions[i];
        const std::string number = std::to_string(i + 1);
        const bool created = region.Create(FNames[i]);
        // The second line says why, with the region's name (another user's region, say).
        if (!created && FMessage) {
            std::string text = "Donot create FileMapping" + number + " DMX!";
            if (!region.Problem().empty()) {
                text += "\nThe region \"" + FNames[i] + "\": " + region.Problem() + ".";
            }
            FMessage(text);
        }
        // A region the publisher created but has not sized yet maps later, at a read.
        const bool mapped = created && region.Map();
        if (!mapped && FMessage) FMessage("Donot connect FileMapping" + number + " Dmx!");
    }
    FNextFollow = FClock() + kFollowInterval;
}

void TUniverseRegions::ReadAll(TUniverseTexts& texts) {
    // A restarted publisher makes its regions anew; the ones open here would keep their
    // last texts for good. One stat per region and second is all this costs a tick.
    const auto now = FClock();
    if (now >= FNextFollow) {
        for (auto& region : FRegions) region->Follow();
        FNextFollow = now + kFollowInterval;
    }
    for (int i = 0; i < kUniverseCount; ++i) {
        NamedRegion& region = *FRegions[i];
        if (region.MapPending()) region.Map();
        region.ReadTextInto(texts[i]);
    }
}

void TUniverseRegions::Close() {
    for (auto& region : FRegions) region->Close();
}

}  // namespace tess

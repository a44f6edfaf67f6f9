// The eight universe regions: create-or-open and map at start-up, read and follow per tick, close.
#include "input/UniverseRegions.h"

#include <algorithm>
#include <cstring>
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
    // Room for any text, so keeping a changed one never allocates on a tick.
    for (auto& text : FLastTexts) text.reserve(NamedRegion::kTextLimit);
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
        // A publisher rewrites its universes all the time; one length and memcmp per
        // region and tick tells a change, and only a change is copied.
        const std::string& text = texts[i];
        std::string& last = FLastTexts[i];
        if (text.size() == last.size() &&
            std::memcmp(text.data(), last.data(), text.size()) == 0)
            continue;
        last.assign(text);
        FChangedAt[i] = now;
        // Every text starts empty: a change means the region held text at some time.
        FEverWritten[i] = true;
    }
}

TUniverseFreshness TUniverseRegions::Freshness(int universe) const {
    TUniverseFreshness out;
    if (universe < 1 || universe > kUniverseCount) return out;
    const auto i = static_cast<std::size_t>(universe - 1);
    out.HasText = !FLastTexts[i].empty();
    out.Channels = FLastTexts[i].size() / 2;
    // A region that only ever read empty has nothing written yet.
    if (!FEverWritten[i]) return out;
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(FClock() - FChangedAt[i]);
    out.SinceChangeMs = std::max<std::int64_t>(since.count(), 0);
    return out;
}

void TUniverseRegions::Close() {
    for (auto& region : FRegions) region->Close();
}

}  // namespace tess

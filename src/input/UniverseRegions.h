// The eight universe regions: opened at start-up, read every tick, released at shutdown.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "model/UniverseFreshness.h"
#include "input/FrameAssembly.h"

namespace tess {

class NamedRegion;

// The names the publisher uses for universes 1..8.
extern const std::array<std::string, kUniverseCount> kProductionRegionNames;

class TUniverseRegions {
public:
    // Shows a start-up message (the window: a modal box; tests: record the text).
    using MessageCallback = std::function<void(const std::string&)>;
    // The time, for the once-a-second look at the names (tests pass their own).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How often ReadAll looks whether a name was made anew under the open region.
    static constexpr std::chrono::seconds kFollowInterval{1};

    TUniverseRegions(std::array<std::string, kUniverseCount> names, MessageCallback message,
                     Clock clock = std::chrono::steady_clock::now);
    ~TUniverseRegions();
    TUniverseRegions(const TUniverseRegions&) = delete;
    TUniverseRegions& operator=(const TUniverseRegions&) = delete;

    // Create-or-open and map regions 1..8 in turn; failures show
    // "Donot create FileMapping<N> DMX!" and/or "Donot connect FileMapping<N> Dmx!". A
    // failed creation's message has a second line naming the region and why, e.g.
    // 'The region "Tessavirel3Dwiev3": owned by another user (uid 65534).'.
    void Open();
    // Replace each universe text with the region's characters up to the first NUL
    // (bounded by the region's size and NamedRegion::kTextLimit); a region without a view
    // gives the empty text. Once every kFollowInterval it first looks whether a publisher
    // removed and made a name anew, and then reads the new region (no message: this is
    // not start-up); one made anew by another user reads empty.
    // Each text is also compared with the one read before (its length, then its bytes):
    // a change is stamped with the read's time, for Freshness.
    void ReadAll(TUniverseTexts& texts);
    // Universe 1..8 as the last ReadAll found it, measured at the clock's time now
    // (nothing for another number).
    TUniverseFreshness Freshness(int universe) const;
    // Unmap and close regions 1..8 in turn (never unlinks them).
    void Close();

private:
    std::array<std::string, kUniverseCount> FNames;
    MessageCallback FMessage;
    Clock FClock;
    std::chrono::steady_clock::time_point FNextFollow{};
    std::array<std::unique_ptr<NamedRegion>, kUniverseCount> FRegions;
    // The text each region held at the last change, and when that change was read.
    std::array<std::string, kUniverseCount> FLastTexts;
    std::array<std::chrono::steady_clock::time_point, kUniverseCount> FChangedAt{};
    std::array<bool, kUniverseCount> FEverWritten{};
};

}  // namespace tess

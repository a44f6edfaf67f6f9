// The soak rig's publisher: rewrites the eight universe regions at a steady rate and now and
// then writes malformed, over-long or otherwise odd texts for a moment, truncates and
// regrows regions under the server, or restarts (removes its regions and makes them anew).
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "SoakClock.h"
#include "SoakPlan.h"
#include "SoakRecord.h"

namespace soak {

class SoakPublisher {
public:
    enum Kind {
        kBadPair = 0,   // a pair that is not two hex digits within the first 512 (malformed)
        kLongBadPair,   // an over-long text with such a pair past channel 512 (malformed)
        kOverLong,      // valid hex, more than 512 pairs
        kNoNul,         // the whole region hex digits, no NUL anywhere
        kShort,         // empty or a few pairs
        kOddLength,     // a lone trailing digit
        kTruncate,      // regions truncated to 0 or 100 bytes and regrown, many times a write
        kRestart,       // all eight removed for the spell, then made anew
        kKinds
    };
    static const char* KindName(int kind);
    // Texts with which the server rightly skips the tick.
    static bool Malformed(int kind) { return kind == kBadPair || kind == kLongBadPair; }

    struct Config {
        std::vector<std::string> names;  // the eight region names
        double rateHz = 44;
        std::uint64_t seed = 1;
        double episodesUntil = 0;        // no odd texts from here on
    };

    SoakPublisher(const Clock& clock, const Config& config);
    ~SoakPublisher();

    // Creates (or opens) the regions with room for 4096 bytes; false with `error`.
    bool Open(std::string& error);
    void Run(const std::atomic<bool>& stop);

    // The episodes as they happened: from the first odd write to the end of the first
    // good write after it.
    const std::vector<Episode>& Episodes() const { return FEpisodes; }
    long Writes() const { return FWrites; }
    // Checks (once a second) that found a region removed or replaced by another program.
    long Replaced() const { return FReplaced; }
    // Truncations done (to 0 or 100 bytes) and restarts (all eight regions made anew).
    long Truncations() const { return FTruncations; }
    long Restarts() const { return FRestarts; }

private:
    struct Region {
        int fd = -1;
        char* view = nullptr;
        std::size_t size = 0;
    };

    void BeginEpisode(int kind);
    std::string ValidText(int universe, std::size_t pairs) const;
    void WriteAll(int kind);
    void Put(Region& region, const std::string& text, bool scrub);
    void CheckRegions();
    bool OpenRegion(const std::string& name, bool fresh, Region& region, std::string& error);
    void RemoveRegions();
    void MakeRegionsAnew();
    void Churn(Region& region, std::size_t pairs, int universe);

    const Clock& FClock;
    Config FConfig;
    std::mt19937_64 FRng;
    std::vector<Spell> FPlan;
    std::vector<Region> FRegions;
    std::vector<Episode> FEpisodes;
    long FWrites = 0;
    long FReplaced = 0;
    long FTruncations = 0;
    long FRestarts = 0;
    bool FGone = false;  // between a restart's removal and its new regions

    // The odd text of the current episode.
    int FUniverse = 0;          // which universe it hits, 0..7
    bool FAllUniverses = false;
    std::size_t FPairs = 0;
    std::size_t FBadAt = 0;     // character index of the bad character
    char FBadChar = 'G';
};

}  // namespace soak

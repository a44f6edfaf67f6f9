// The soak rig's publisher: a chase over all eight universes at a steady rate, with episodes
// of malformed, over-long, NUL-less, short and odd-length texts, of regions truncated and
// regrown under the reader, and of restarts that remove the regions and make them anew.
#include "SoakPublisher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace soak {

namespace {

constexpr std::size_t kRegionSize = 4096;
constexpr std::size_t kUniversePairs = 512;

}  // namespace

const char* SoakPublisher::KindName(int kind) {
    switch (kind) {
    case kBadPair: return "bad-pair";
    case kLongBadPair: return "long-bad-pair";
    case kOverLong: return "over-long";
    case kNoNul: return "no-nul";
    case kShort: return "short";
    case kOddLength: return "odd-length";
    case kTruncate: return "truncate";
    case kRestart: return "restart";
    default: return "none";
    }
}

SoakPublisher::SoakPublisher(const Clock& clock, const Config& config)
    : FClock(clock), FConfig(config), FRng(config.seed) {
    // Half of the episodes malformed, so that even a short run excludes a few.
    static constexpr int kWeighted[] = {kBadPair,  kBadPair,  kBadPair,   kLongBadPair,
                                        kLongBadPair, kOverLong, kOverLong, kNoNul,
                                        kShort,    kOddLength, kTruncate, kTruncate,
                                        kRestart,  kRestart,   kRestart};
    const PlanShape shape{.kinds = static_cast<int>(std::size(kWeighted)),
                          .firstMin = 0.8,
                          .firstMax = 1.2,
                          .lengthMin = 0.1,
                          .lengthMax = 0.6,
                          .gapMin = 2.0,
                          .gapMax = 6.0,
                          .until = config.episodesUntil};
    FPlan = MakePlan(FRng, shape);
    for (Spell& spell : FPlan) spell.kind = kWeighted[spell.kind];
    // The first one, still in the warm-up, is malformed: the server's error report is then
    // made before memory and threads are first measured.
    if (!FPlan.empty()) FPlan.front().kind = kBadPair;
    // Every run, however short, restarts the publisher and truncates regions at least once.
    if (FPlan.size() > 1) FPlan[1].kind = kRestart;
    if (FPlan.size() > 2) FPlan[2].kind = kTruncate;
}

SoakPublisher::~SoakPublisher() {
    for (Region& region : FRegions) {
        if (region.view != nullptr) munmap(region.view, region.size);
        if (region.fd >= 0) close(region.fd);
    }
}

bool SoakPublisher::OpenRegion(const std::string& name, bool fresh, Region& region,
                               std::string& error) {
    const std::string shmName = "/" + name;
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL : 0);
    region.fd = shm_open(shmName.c_str(), flags, 0600);
    if (region.fd < 0) {
        error = "shm_open " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(region.fd, &st) != 0) {
        error = "fstat " + name + ": " + std::strerror(errno);
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) < kRegionSize &&
        ftruncate(region.fd, static_cast<off_t>(kRegionSize)) != 0) {
        error = "ftruncate " + name + ": " + std::strerror(errno);
        return false;
    }
    region.size = std::max(kRegionSize, static_cast<std::size_t>(st.st_size));
    void* view = mmap(nullptr, region.size, PROT_READ | PROT_WRITE, MAP_SHARED, region.fd, 0);
    if (view == MAP_FAILED) {
        error = "mmap " + name + ": " + std::strerror(errno);
        return false;
    }
    region.view = static_cast<char*>(view);
    return true;
}

bool SoakPublisher::Open(std::string& error) {
    for (const std::string& name : FConfig.names) {
        Region region;
        if (!OpenRegion(name, false, region, error)) return false;
        FRegions.push_back(region);
    }
    return true;
}

// A restart as a publisher does it: its regions removed; made anew when the spell ends.
void SoakPublisher::RemoveRegions() {
    for (std::size_t i = 0; i < FRegions.size(); ++i) {
        Region& region = FRegions[i];
        if (region.view != nullptr) munmap(region.view, region.size);
        if (region.fd >= 0) close(region.fd);
        region = Region{};
        shm_unlink(("/" + FConfig.names[i]).c_str());
    }
    FGone = true;
    ++FRestarts;
}

void SoakPublisher::MakeRegionsAnew() {
    for (std::size_t i = 0; i < FRegions.size(); ++i) {
        std::string error;
        if (!OpenRegion(FConfig.names[i], true, FRegions[i], error)) {
            // Someone else took the name meanwhile: counted by the next check.
            FRegions[i] = Region{};
        }
    }
    FGone = false;
}

void SoakPublisher::Run(const std::atomic<bool>& stop) {
    const double period = 1.0 / FConfig.rateHz;
    double next = FClock.Now();
    int current = -1;
    Episode open;
    bool episodeOpen = false;
    double nextCheck = 1.0;
    while (!stop.load()) {
        FClock.SleepUntil(next);
        const double now = FClock.Now();
        if (now >= nextCheck) {
            CheckRegions();
            nextCheck = now + 1.0;
        }
        const Spell* spell = SpellAt(FPlan, now);
        const int kind = spell != nullptr ? spell->kind : -1;
        if (kind != current) {
            if (kind >= 0) BeginEpisode(kind);
            if (episodeOpen && kind < 0) {
                if (FGone) MakeRegionsAnew();
                WriteAll(-1);  // the first good write closes the episode
                open.end = FClock.Now();
                FEpisodes.push_back(open);
                episodeOpen = false;
            }
            if (kind >= 0) {
                open = Episode{now, 0, KindName(kind)};
                episodeOpen = true;
            }
            current = kind;
            if (kind < 0) {
                next += period;
                continue;
            }
        }
        WriteAll(current);
        next += period;
        if (next < FClock.Now() - period) next = FClock.Now();  // no catching up
    }
    if (FGone) MakeRegionsAnew();
    if (episodeOpen) {
        open.end = FClock.Now();
        FEpisodes.push_back(open);
    }
}

void SoakPublisher::BeginEpisode(int kind) {
    auto uniform = [this](std::size_t a, std::size_t b) {
        return std::uniform_int_distribution<std::size_t>(a, b)(FRng);
    };
    static constexpr char kBad[] = {'G', 'g', 'Z', 'z', '#', '~', ':', '@',
                                    '\x80', '\xff', '\x01', 'K'};
    FUniverse = static_cast<int>(uniform(0, 7));
    FAllUniverses = uniform(0, 1) == 1;
    FBadChar = kBad[uniform(0, std::size(kBad) - 1)];
    switch (kind) {
    case kBadPair:
        FAllUniverses = false;
        FPairs = kUniversePairs;
        FBadAt = uniform(0, 2 * kUniversePairs - 1);
        break;
    case kLongBadPair:
        // Past channel 512, yet inside the frame buffer for every host.
        FAllUniverses = false;
        FPairs = uniform(600, 1000);
        FBadAt = 2 * uniform(kUniversePairs, FPairs - 1) + uniform(0, 1);
        break;
    case kOverLong:
        FPairs = uniform(kUniversePairs + 1, kRegionSize / 2 - 8);
        break;
    case kShort:
        FPairs = uniform(0, 40);
        break;
    case kOddLength:
        FPairs = uniform(0, kUniversePairs - 1);
        break;
    case kRestart:
        RemoveRegions();
        break;
    default:
        break;
    }
}

std::string SoakPublisher::ValidText(int universe, std::size_t pairs) const {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    const char* digits = (FWrites & 1) != 0 ? kLower : kUpper;
    std::string text(2 * pairs, '0');
    for (std::size_t c = 0; c < pairs; ++c) {
        const auto value = static_cast<unsigned>(c * 5 + static_cast<std::size_t>(FWrites) * 3 +
                                                 static_cast<std::size_t>(universe) * 41) & 0xFFu;
        text[2 * c] = digits[value >> 4];
        text[2 * c + 1] = digits[value & 0xFu];
    }
    return text;
}

void SoakPublisher::WriteAll(int kind) {
    if (FGone) return;  // nothing to write into until the regions are made anew
    for (int u = 0; u < static_cast<int>(FRegions.size()); ++u) {
        Region& region = FRegions[static_cast<std::size_t>(u)];
        if (region.view == nullptr) continue;
        const bool hit = kind >= 0 && (FAllUniverses || u == FUniverse);
        if (!hit) {
            // Back to good: clear what an odd text left past the end.
            Put(region, ValidText(u, kUniversePairs), kind < 0);
            continue;
        }
        std::string text;
        switch (kind) {
        case kBadPair:
        case kLongBadPair:
            text = ValidText(u, FPairs);
            text[FBadAt] = FBadChar;
            break;
        case kOverLong:
            text = ValidText(u, FPairs);
            break;
        case kNoNul: {
            text = ValidText(u, region.size / 2);
            std::memcpy(region.view, text.data(), region.size);
            continue;
        }
        case kShort:
            text = ValidText(u, FPairs);
            break;
        case kOddLength:
            text = ValidText(u, FPairs + 1);
            text.pop_back();
            break;
        case kTruncate:
            Churn(region, kUniversePairs, u);
            continue;
        default:
            text = ValidText(u, kUniversePairs);
            break;
        }
        Put(region, text, false);
    }
    ++FWrites;
}

// Truncates the region to 0 or 100 bytes and regrows it a few times in a row, as a
// publisher that truncates and rewrites on every update does; the last write at full size.
void SoakPublisher::Churn(Region& region, std::size_t pairs, int universe) {
    const std::string text = ValidText(universe, pairs);
    for (int round = 0; round < 8; ++round) {
        const off_t small = (FRng() & 1) != 0 ? 0 : 100;
        if (ftruncate(region.fd, small) != 0) return;
        ++FTruncations;
        // The view is touched only at full size again: past the end it faults here too.
        if (ftruncate(region.fd, static_cast<off_t>(region.size)) != 0) return;
        const std::size_t length =
            round == 7 ? text.size() : static_cast<std::size_t>(FRng() % (text.size() + 1));
        Put(region, text.substr(0, length), false);
    }
}

void SoakPublisher::CheckRegions() {
    if (FGone) return;
    for (std::size_t i = 0; i < FRegions.size(); ++i) {
        struct stat mine {}, named {};
        const std::string path = "/dev/shm/" + FConfig.names[i];
        if (FRegions[i].fd < 0 || fstat(FRegions[i].fd, &mine) != 0 || stat(path.c_str(), &named) != 0 ||
            mine.st_ino != named.st_ino) {
            ++FReplaced;
        }
    }
}

void SoakPublisher::Put(Region& region, const std::string& text, bool scrub) {
    const std::size_t length = std::min(text.size(), region.size - 1);
    std::memcpy(region.view, text.data(), length);
    region.view[length] = '\0';
    if (scrub) std::memset(region.view + length + 1, 0, region.size - length - 1);
}

}  // namespace soak

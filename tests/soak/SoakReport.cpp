// The soak rig's figures: counts frames per host against the ticks due, leaving out the
// moments the publisher's text was malformed, and times each faulty host's recovery.
#include "SoakReport.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <utility>

namespace soak {

namespace {

using Interval = std::pair<double, double>;

class Timeline {
public:
    Timeline(const ReportInput& input) : FTick(input.tick) {
        for (const Episode& e : input.inputEpisodes) {
            if (e.kind != "bad-pair" && e.kind != "long-bad-pair") continue;
            FExcluded.emplace_back(e.start - input.margin, e.end + input.margin);
        }
        std::sort(FExcluded.begin(), FExcluded.end());
        std::vector<Interval> merged;
        for (const Interval& i : FExcluded) {
            if (!merged.empty() && i.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, i.second);
            } else {
                merged.push_back(i);
            }
        }
        FExcluded = merged;
    }

    bool Excluded(double t) const {
        for (const Interval& i : FExcluded) {
            if (t >= i.first && t < i.second) return true;
        }
        return false;
    }

    double ExcludedWithin(double a, double b) const {
        double total = 0;
        for (const Interval& i : FExcluded) {
            total += std::max(0.0, std::min(b, i.second) - std::max(a, i.first));
        }
        return total;
    }

    bool Touches(double a, double b) const { return ExcludedWithin(a, b) > 0; }

    // `t`, or the end of the excluded moment it falls in: the server rightly sends nothing
    // before then, so a recovery is timed from there.
    double ClearFrom(double t) const {
        for (const Interval& i : FExcluded) {
            if (t >= i.first && t < i.second) return i.second;
        }
        return t;
    }

    // Ticks due in [a, b) outside the excluded moments.
    double Due(double a, double b) const {
        return std::max(0.0, b - a - ExcludedWithin(a, b)) / FTick;
    }

    // Frames in [a, b) outside the excluded moments.
    long Count(const std::vector<double>& frames, double a, double b) const {
        long n = 0;
        for (auto it = std::lower_bound(frames.begin(), frames.end(), a);
             it != frames.end() && *it < b; ++it) {
            if (!Excluded(*it)) ++n;
        }
        return n;
    }

    const std::vector<Interval>& ExcludedIntervals() const { return FExcluded; }

private:
    double FTick;
    std::vector<Interval> FExcluded;
};

struct Recovery {
    double firstFrame = -1;  // seconds from recovery to the first frame
    double fullRate = -1;    // seconds from recovery to the start of full rate; -1 never
};

// Full rate: a half-second window in which at least 90% of the due ticks arrive.
Recovery TimeRecovery(const Timeline& timeline, const std::vector<double>& frames, double from,
                      double until) {
    constexpr double kWindow = 0.5;
    Recovery r;
    // Time in which the server could send: malformed moments do not count.
    auto since = [&](double t) { return t - from - timeline.ExcludedWithin(from, t); };
    auto it = std::lower_bound(frames.begin(), frames.end(), from);
    if (it != frames.end() && *it < until) r.firstFrame = since(*it);
    for (; it != frames.end() && *it + kWindow <= until; ++it) {
        const double due = timeline.Due(*it, *it + kWindow);
        if (due < 10) continue;
        if (static_cast<double>(timeline.Count(frames, *it, *it + kWindow)) >= 0.9 * due) {
            r.fullRate = since(*it);
            break;
        }
    }
    return r;
}

// After each restart of the publisher (its regions removed, then made anew and written at
// the episode's end) the host's frames carry the old regions' last values until the
// server follows the names: the time from the end of the episode to the first frame whose
// byte 0 differs from the last one before it. The publisher changes that byte with every
// write, so a stale stretch shows as one repeated value.
void WriteFollow(const ReportInput& input, const HostRecord& h, const std::string& key,
                 std::ostream& out) {
    int checked = 0, late = 0;
    double worst = 0, sum = 0;
    for (const Episode& e : input.inputEpisodes) {
        if (e.kind != "restart" || e.end < input.measureStart || e.end + 3 > input.measureEnd) {
            continue;
        }
        auto it = std::lower_bound(h.frames.begin(), h.frames.end(), e.end);
        if (it == h.frames.begin() || it == h.frames.end()) continue;
        const std::size_t last = static_cast<std::size_t>(it - h.frames.begin()) - 1;
        const std::uint8_t stale = h.firstBytes[last];
        double took = -1;
        for (std::size_t i = last + 1; i < h.frames.size() && h.frames[i] < e.end + 3; ++i) {
            if (h.firstBytes[i] != stale) {
                took = h.frames[i] - e.end;
                break;
            }
        }
        ++checked;
        if (took < 0 || took > input.followLimit) ++late;
        const double counted = took < 0 ? 3 : took;
        worst = std::max(worst, counted);
        sum += counted;
    }
    out << key << "follow_checked=" << checked << "\n";
    out << key << "follow_late=" << late << "\n";
    out << key << "follow_max_s=" << worst << "\n";
    out << key << "follow_mean_s=" << (checked > 0 ? sum / checked : 0) << "\n";
}

}  // namespace

void WriteReport(const ReportInput& input, std::ostream& out, std::ostream& faults) {
    const Timeline timeline(input);
    const double m0 = input.measureStart;
    const double m1 = input.measureEnd;
    out << std::fixed;
    faults << std::fixed;
    out << "mode=" << input.mode << "\n";
    out << "tick_ms=" << std::setprecision(0) << input.tick * 1000 << "\n";
    out << std::setprecision(3);
    out << "measure_s=" << (m1 - m0) << "\n";
    out << "excluded_s=" << timeline.ExcludedWithin(m0, m1) << "\n";
    out << "publisher.writes=" << input.publisherWrites << "\n";
    out << "publisher.regions_replaced=" << input.regionsReplaced << "\n";
    out << "publisher.truncations=" << input.truncations << "\n";
    out << "publisher.restarts=" << input.restarts << "\n";
    std::map<std::string, int> kinds;
    for (const Episode& e : input.inputEpisodes) ++kinds[e.kind];
    out << "publisher.episodes=" << input.inputEpisodes.size() << "\n";
    for (const auto& [kind, n] : kinds) out << "publisher.episodes." << kind << "=" << n << "\n";
    if (input.mode == "udp") {
        out << "flood.sent=" << input.floodSent << "\n";
        out << "flood.four_byte=" << input.floodFourByte << "\n";
        out << "flood.failed=" << input.floodFailed << "\n";
        out << "flood.per_s="
            << std::setprecision(0) << static_cast<double>(input.floodSent) / std::max(1.0, input.floodSeconds)
            << std::setprecision(3) << "\n";
    }

    for (const HostRecord& h : input.hosts) {
        const std::string key = std::string("host.") + h.letter + ".";
        const long counted = timeline.Count(h.frames, m0, m1);
        const double due = timeline.Due(m0, m1);
        out << key << "role=" << (h.faulty ? "faulty" : "healthy") << "\n";
        out << key << "frames=" << h.frames.size() << "\n";
        out << key << "counted=" << counted << "\n";
        out << key << "due=" << std::setprecision(0) << due << std::setprecision(3) << "\n";
        out << key << "ratio=" << std::setprecision(4) << (due > 0 ? counted / due : 0)
            << std::setprecision(3) << "\n";
        out << key << "bad=" << h.badFrames << "\n";
        out << key << "connections=" << h.connections << "\n";
        out << key << "replies=" << h.replies << "\n";
        out << key << "relisten_failures=" << h.relistenFailures << "\n";
        if (input.mode == "udp") out << key << "stamp_skew_max_ms=" << std::setprecision(0)
                                     << h.maxStampSkewMs << std::setprecision(3) << "\n";
        // Frames that came while the text was malformed all through (should be none).
        long inside = 0;
        for (const auto& [a, b] : timeline.ExcludedIntervals()) {
            inside += static_cast<long>(std::count_if(h.frames.begin(), h.frames.end(),
                [&, a = a, b = b](double t) {
                    return t >= a + 2 * input.margin && t < b - 2 * input.margin;
                }));
        }
        out << key << "frames_while_malformed=" << inside << "\n";
        if (!h.faulty) {
            WriteFollow(input, h, key, out);
            double maxGap = 0;
            auto it = std::lower_bound(h.frames.begin(), h.frames.end(), m0);
            for (; it != h.frames.end() && std::next(it) != h.frames.end() && *std::next(it) < m1;
                 ++it) {
                if (!timeline.Touches(*it, *std::next(it))) {
                    maxGap = std::max(maxGap, *std::next(it) - *it);
                }
            }
            out << key << "max_gap_ms=" << std::setprecision(1) << maxGap * 1000
                << std::setprecision(3) << "\n";
            continue;
        }
        // Each recovery inside the measured time, up to the next fault or the final state.
        int checked = 0, late = 0, unchecked = 0;
        double worst = 0, sum = 0, worstFirst = 0;
        long sustainedCount = 0;
        double sustainedDue = 0;
        for (std::size_t i = 0; i < h.faults.size(); ++i) {
            const Episode& f = h.faults[i];
            const double next = i + 1 < h.faults.size() ? h.faults[i + 1].start : h.terminalStart;
            const double until = std::min(next, m1);
            const bool measured = f.end >= m0 && until - f.end >= input.recoveryLimit + 0.5;
            Recovery r;
            std::string status = "warm-up";
            if (measured) {
                r = TimeRecovery(timeline, h.frames, timeline.ClearFrom(f.end), until);
                ++checked;
                const bool ok = r.fullRate >= 0 && r.fullRate <= input.recoveryLimit;
                if (!ok) ++late;
                status = ok ? "ok" : "LATE";
                const double full = r.fullRate >= 0 ? r.fullRate : until - f.end;
                worst = std::max(worst, full);
                sum += full;
                worstFirst = std::max(worstFirst, r.firstFrame >= 0 ? r.firstFrame : until - f.end);
                sustainedCount += timeline.Count(h.frames, f.end + input.recoveryLimit, until);
                sustainedDue += timeline.Due(f.end + input.recoveryLimit, until);
            } else if (f.end >= m0) {
                ++unchecked;
                status = "too-short";
            }
            faults << input.mode << "," << h.letter << "," << f.kind << "," << std::setprecision(3)
                   << f.start << "," << f.end << "," << r.firstFrame << "," << r.fullRate << ","
                   << status << "\n";
        }
        out << key << "faults=" << h.faults.size() << "\n";
        out << key << "recoveries_checked=" << checked << "\n";
        out << key << "recoveries_unchecked=" << unchecked << "\n";
        out << key << "recoveries_late=" << late << "\n";
        out << key << "recovery_max_s=" << worst << "\n";
        out << key << "recovery_mean_s=" << (checked > 0 ? sum / checked : 0) << "\n";
        out << key << "first_frame_max_s=" << worstFirst << "\n";
        out << key << "sustained_ratio=" << std::setprecision(4)
            << (sustainedDue > 0 ? sustainedCount / sustainedDue : 0) << std::setprecision(3)
            << "\n";
        out << key << "final_state=" << h.terminalKind << "\n";
    }
}

}  // namespace soak

// The part the TCP and the UDP soak hosts share: fault schedule, loop, reopened sockets and
// the record of each well-formed frame.
#include "SoakHost.h"

#include <algorithm>

namespace soak {

// Drives a host through a fault schedule drawn in full from its seed at construction, so the
// record already lists the planned faults before the loop starts. Run compares the clock with that
// schedule, tells the derived class of a change through Switch, then lets it serve for a bounded
// time. Frames the derived class receives go through TakeFrame into FRecord, which has no lock
// here.
SoakHost::SoakHost(const Clock& clock, const HostConfig& config, int kinds,
                   const char* (*kindName)(int))
    : FClock(clock), FConfig(config), FRng(config.seed) {
    FRecord.letter = config.letter;
    FRecord.faulty = config.faulty;
    if (!config.faulty) return;
    const PlanShape shape{.kinds = kinds,
                          .firstMin = 0.3,
                          .firstMax = 1.0,
                          .lengthMin = 0.2,
                          .lengthMax = 2.0,
                          .gapMin = 2.5,
                          .gapMax = 5.0,
                          .until = config.faultsUntil};
    FPlan = MakePlan(FRng, shape);
    for (const Spell& spell : FPlan) {
        FRecord.faults.push_back(Episode{spell.start, spell.end, kindName(spell.kind)});
    }
    FRecord.terminalStart = config.faultsUntil;
    FRecord.terminalKind = kindName(config.terminalKind);
}

void SoakHost::Run(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const double now = FClock.Now();
        const int kind = KindAt(now);
        // FKind starts at -1, so a host that is not faulty gets no Switch call. FKind already
        // holds the new kind when Switch runs.
        if (kind != FKind) {
            const int was = FKind;
            FKind = kind;
            Switch(was, kind);
        }
        Serve(WaitAt(now));
    }
}

int SoakHost::KindAt(double t) const {
    if (!FConfig.faulty) return -1;
    // Checked before the plan: from faultsUntil on, the final state holds for good.
    if (t >= FConfig.faultsUntil) return FConfig.terminalKind;
    const Spell* spell = SpellAt(FPlan, t);
    return spell != nullptr ? spell->kind : -1;
}

double SoakHost::WaitAt(double now) const {
    double wait = 0.05;
    if (FConfig.faulty) {
        // The extra half millisecond makes the loop wake just after the change rather than just
        // short of it. With a spell starting in 0.02 s the wait is 0.0205 s.
        wait = std::min(wait, UntilNextChange(FPlan, now) + 0.0005);
        if (now < FConfig.faultsUntil) wait = std::min(wait, FConfig.faultsUntil - now);
    }
    return wait;
}

bool SoakHost::OpenSocket(int& fd, Opener open, std::string& error) {
    fd = open(FConfig.address, FConfig.port, error);
    return fd >= 0;
}

void SoakHost::Reopen(int& fd, bool wanted, Opener open) {
    // After a failed try fd stays negative, so the next call tries again and may count another
    // failure.
    if (fd >= 0 || !wanted) return;
    std::string error;
    fd = open(FConfig.address, FConfig.port, error);
    if (fd < 0) ++FRecord.relistenFailures;  // someone else took the address
}

bool SoakHost::TakeFrame(const std::uint8_t* frame) {
    const std::size_t p = FConfig.packetSize;
    unsigned sum = 0;
    for (std::size_t i = 0; i < p; ++i) sum += frame[i];
    // `frame` must hold packetSize + 1 bytes. Only the low byte of the sum counts: bytes adding up
    // to 300 need a checksum of 44.
    if ((sum & 0xFFu) != frame[p]) {
        ++FRecord.badFrames;
        return false;
    }
    FRecord.frames.push_back(FClock.Now());
    FRecord.firstBytes.push_back(frame[0]);
    return true;
}

}  // namespace soak

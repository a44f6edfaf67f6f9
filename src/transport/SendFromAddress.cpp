// TSendFromAddress: the chosen local address, looked for again every quarter second.
#include "transport/SendFromAddress.h"

#include "platform/NetworkInterfaces.h"

namespace tess {

// Keeps one answer, whether the chosen address is on the computer, which Look refreshes at
// construction, from Check and from LookNow. Text that does not parse, or parses to 0, is cleared
// and leaves no address chosen, so the probe never runs and sending stays allowed.
TSendFromAddress::TSendFromAddress(std::string address, TProbe probe, TLog log,
                                   SteadyClock clock)
    : FText(std::move(address)),
      FProbe(probe ? std::move(probe) : TProbe(IsLocalIPv4Address)),
      FLog(std::move(log)),
      FClock(clock ? std::move(clock) : SteadyClock(SteadyNow)) {
    FAddress = ParseDottedIpv4(FText).value_or(0);
    if (FAddress == 0) FText.clear();
    if (Chosen()) Look();
}

std::string TSendFromAddress::MissingText() const {
    return "The address to send from, " + FText +
           ", is not on this computer: nothing is sent until it is back.";
}

void TSendFromAddress::Look() {
    FLookedAt = FClock();
    const bool first = !FLooked;
    FLooked = true;
    const bool present = FProbe(FText);
    const bool was = FPresent.load(std::memory_order_relaxed);
    // An unchanged answer ends here, so a lasting absence is logged once and not at each recheck.
    if (!first && present == was) return;
    FPresent.store(present, std::memory_order_relaxed);
    // Only a return after an absence moves the epoch; the first look leaves it at 0.
    if (present && !first) FEpoch.fetch_add(1, std::memory_order_relaxed);
    if (!FLog || first) return;  // the start is told by the start-up report
    if (!present) {
        FLog(MissingText());
    } else {
        FLog("The address to send from, " + FText + ", is back: sending goes on.");
    }
}

bool TSendFromAddress::Check() {
    if (!Chosen()) return true;
    if (MicrosBetween(FLookedAt, FClock()) >= kRecheckMs * 1000) Look();
    return Present();
}

}  // namespace tess

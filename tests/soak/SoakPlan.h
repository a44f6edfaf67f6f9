// Random schedules of the soak rig: when a faulty host misbehaves, when the publisher writes bad texts.
#pragma once

#include <random>
#include <vector>

namespace soak {

// One stretch of misbehaviour of a given kind, from `start` to `end` (rig seconds).
struct Spell {
    double start = 0;
    double end = 0;
    int kind = 0;
};

struct PlanShape {
    int kinds = 1;                      // kinds are drawn uniformly from 0..kinds-1
    double firstMin = 0, firstMax = 0;  // when the first spell starts
    double lengthMin = 0, lengthMax = 0;
    double gapMin = 0, gapMax = 0;      // calm time after each spell
    double until = 0;                   // every spell and the calm after it end by then
};

// Spells one after another; the calm after each is at least gapMin and ends by `until`.
std::vector<Spell> MakePlan(std::mt19937_64& rng, const PlanShape& shape);

// The spell in force at `t`, or nullptr in calm time.
const Spell* SpellAt(const std::vector<Spell>& plan, double t);

// Seconds from `t` to the next start or end of a spell (a large number when none is left).
double UntilNextChange(const std::vector<Spell>& plan, double t);

}  // namespace soak

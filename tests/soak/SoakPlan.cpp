// Random schedules of the soak rig: spells of misbehaviour separated by calm time.
#include "SoakPlan.h"

#include <algorithm>

namespace soak {

// Draws the spells in time order without overlap, and the two lookups rely on that order to stop
// at the first spell not yet over. The same generator state and shape give the same plan.
std::vector<Spell> MakePlan(std::mt19937_64& rng, const PlanShape& shape) {
    std::vector<Spell> plan;
    auto uniform = [&rng](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rng);
    };
    std::uniform_int_distribution<int> kind(0, std::max(shape.kinds, 1) - 1);
    double start = uniform(shape.firstMin, shape.firstMax);
    for (;;) {
        const double length = uniform(shape.lengthMin, shape.lengthMax);
        const double gap = uniform(shape.gapMin, shape.gapMax);
        // Tests the smallest gap, not the one drawn. With until 10 and gapMin 2.5, a spell from 6
        // to 7.4 fits, one ending at 7.6 ends the plan.
        if (start + length + shape.gapMin > shape.until) break;
        plan.push_back(Spell{start, start + length, kind(rng)});
        start += length + gap;
    }
    return plan;
}

const Spell* SpellAt(const std::vector<Spell>& plan, double t) {
    for (const Spell& spell : plan) {
        if (t < spell.start) return nullptr;
        // The end is exclusive: at t == end it is calm again.
        if (t < spell.end) return &spell;
    }
    return nullptr;
}

double UntilNextChange(const std::vector<Spell>& plan, double t) {
    for (const Spell& spell : plan) {
        if (t < spell.start) return spell.start - t;
        if (t < spell.end) return spell.end - t;
    }
    return 1e9;
}

}  // namespace soak

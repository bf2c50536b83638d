/*
 * Keeps the set-up across a repeated pairing and joins it with the pair for the recovery's checks.
 */
#include "MathPair.h"

void MathPair::setPair(const Pair& chosen, const SetUp& held) {
    // Must be compared before pair is overwritten. The same two probes with their roles swapped
    // count as a different pair and take held.
    const bool sameProbes = chosen.probe1 == pair.probe1 && chosen.probe2 == pair.probe2;
    pair = chosen;
    if (!sameProbes) {
        current = held;
    }
}

std::optional<ControllerRecovery::MathSetUp> MathPair::recoverySetUp() const {
    if (!hasPair()) {
        return std::nullopt;
    }
    ControllerRecovery::MathSetUp setUp;
    setUp.probe1 = pair.probe1;
    setUp.probe2 = pair.probe2;
    setUp.syncMeasure = pair.syncMeasure;
    setUp.syncSetUpSent = pair.syncSetUpSent;
    setUp.selectMathOutputs = pair.selectMathOutputs;
    setUp.sign1 = current.sign1;
    setUp.sign2 = current.sign2;
    setUp.offset = current.offset;
    setUp.antiInterference = current.antiInterference;
    return setUp;
}

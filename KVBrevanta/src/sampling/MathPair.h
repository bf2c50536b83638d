#pragma once
// The MATH page's pair of probes and the one set-up the program keeps for it: the signs and the
// offset probe 1 computes MATH with, and the pair's anti-interference. The page shows this set-up,
// the MATH combination computes with it, and the recovery's checks set it again on a probe that
// lost it; nothing else keeps a copy. Also whether the MATH page is the one shown (the page that
// holds a run started there).
//
// Written on the GUI thread only, by the acquisition session (which owns it): the pairing's
// confirm, an accepted write of the page, a check that found what the controllers hold and
// could not set the page's set-up again. Read there too; the checks take a copy with their
// request.

#include <optional>

#include "ControllerRecovery.h"

class MathPair {
  public:
    // The probes and how the pairing set them up.
    struct Pair {
        int probe1 = -1;  // computes MATH; SYNC slave
        int probe2 = -1;  // SYNC host
        bool syncMeasure = false;
        bool syncSetUpSent = false;      // the pairing sent the SYNC set-up
        bool selectMathOutputs = false;  // ... and chose probe 1's MATH outputs with it
        bool operator==(const Pair&) const = default;
    };
    // What probe 1 computes MATH with, and the pair's anti-interference.
    struct SetUp {
        int sign1 = 0;  // row of a sign combo: 0 "+", 1 "-"
        int sign2 = 0;
        double offset = 0.0;
        bool antiInterference = false;
        bool operator==(const SetUp&) const = default;
    };

    // A pair confirmed: a pair of other probes starts from the set-up probe 1 holds (held);
    // the same probes again keep the set-up the program had, which the next check sets again
    // where a controller lost it.
    void setPair(const Pair& chosen, const SetUp& held);
    bool hasPair() const { return pair.probe1 != -1 && pair.probe2 != -1; }
    const Pair& probes() const { return pair; }
    int probe1() const { return pair.probe1; }
    int probe2() const { return pair.probe2; }
    bool involves(int deviceId) const {
        return hasPair() && (deviceId == pair.probe1 || deviceId == pair.probe2);
    }

    const SetUp& setUp() const { return current; }
    void setSetUp(const SetUp& setUp) { current = setUp; }

    void setPageShown(bool shown) { pageShown = shown; }
    bool isPageShown() const { return pageShown; }

    // What a check sets again: the pair with its set-up; none without a pair.
    std::optional<ControllerRecovery::MathSetUp> recoverySetUp() const;

  private:
    Pair pair;
    SetUp current;
    bool pageShown = false;
};

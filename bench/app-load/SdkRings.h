#pragma once
// What the program's SDK instance holds and lost on the way in, for the load and soak runs: the
// drops of its byte and sample rings (and the machine's UDP receive-buffer drops beside them),
// and the samples still waiting in its sample rings.

#include <cstdint>
#include <map>
#include <vector>

class SdkRings {
  public:
    struct Drops {
        std::uint64_t byteRing = 0;    // datagrams the byte rings refused
        std::uint64_t sampleRing = 0;  // samples pushed out of full sample rings
        std::uint64_t kernel = 0;      // UDP receive-buffer drops, whole machine
    };
    // The counters of these devices' receivers now.
    static Drops drops(const std::vector<int>& ids);
    // Where one device's samples are in the SDK now.
    struct Samples {
        std::uint64_t decoded = 0;   // decoded from frames while acquiring, since the start
        std::uint64_t whileOff = 0;  // announced by frames that came while not acquiring
        std::uint64_t stored = 0;    // waiting in the sample ring now
    };
    static Samples samples(int id);
    // What these devices' byte rings and sample rings have written of what they reserve (the
    // memory they cost), in MiB.
    static double writtenMiB(const std::vector<int>& ids);
    // The byte rings' part of it.
    static double byteRingsWrittenMiB(const std::vector<int>& ids);
    // Empties each device's sample ring; per device the samples (sample-number nodes) it held.
    static std::map<int, std::uint64_t> drain(const std::vector<int>& ids);
};

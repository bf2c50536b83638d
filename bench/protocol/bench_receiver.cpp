// Parse and decode throughput of one receiver on recorded measurement datagrams, at the two
// fastest sampling codes with the most channels each allows: code 8 (6.25 us, 5 channels, 101
// samples per 2048-byte datagram) and code 12 (16 us, 14 channels, 36 samples per datagram).
// The worker's entry (parseFrames) runs on the benchmark thread; the samples go into the
// receiver's 1,048,576-slot ring, which is full in steady state, so every frame also takes the
// overwrite path. Counters: bytes/s, samples/s, and heap allocations per datagram (0 expected).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "KVCtrlCmd.h"
#include "ZRQVDeviceReceiver.h"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

struct Recording {
    std::vector<std::string> datagrams;
    std::size_t bytes = 0;
    std::size_t samples = 0;
};

void appendBigEndian(std::string& out, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift));
    }
}

// One datagram = one measurement frame of samplesPerDatagram samples of the mask's channels.
// The sample number counts up and then back down, so the recording can loop without a jump the
// receiver's gap watch would print.
Recording record(std::uint16_t mask, int samplesPerDatagram, int datagrams) {
    const int channels = __builtin_popcount(mask);
    Recording recording;
    const int half = samplesPerDatagram * datagrams / 2;
    int index = 0;
    for (int d = 0; d < datagrams; ++d) {
        std::string payload;
        appendBigEndian(payload, static_cast<std::uint32_t>(samplesPerDatagram), 2);
        appendBigEndian(payload, mask, 2);
        for (int s = 0; s < samplesPerDatagram; ++s, ++index) {
            const int number = index <= half ? index : 2 * half - index;
            for (int bit = 0; bit < 16; ++bit) {
                if ((mask & (1u << bit)) == 0) {
                    continue;
                }
                std::uint32_t raw = 0;
                switch (bit) {
                    case 0:
                        raw = static_cast<std::uint32_t>(index * 6.25);
                        break;
                    case 1:
                        raw = static_cast<std::uint32_t>(number);
                        break;
                    case 13:
                        raw = 1200 + (index & 31);
                        break;
                    default:
                        raw = static_cast<std::uint32_t>(1500000 +
                                                         ((index * 37 + bit * 1000) % 200000));
                        break;
                }
                appendBigEndian(payload, raw, 4);
            }
        }
        std::string frame{"\x3F\xF3", 2};
        appendBigEndian(frame, static_cast<std::uint32_t>(payload.size() + 9), 2);
        std::string body;
        appendBigEndian(body, 1, 4);
        appendBigEndian(body, 0x0E02, 2);
        body.push_back(0);
        body += payload;
        const std::uint16_t crc = zrqv::crc16(body.data(), body.size());
        frame += body;
        appendBigEndian(frame, crc, 2);
        recording.bytes += frame.size();
        recording.samples += static_cast<std::size_t>(samplesPerDatagram);
        recording.datagrams.push_back(std::move(frame));
        (void)channels;
    }
    return recording;
}

void parseAndDecode(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const std::uint16_t mask = code == 8 ? 0x001F : 0x3FFF;
    const int perDatagram = code == 8 ? 101 : 36;
    const Recording recording = record(mask, perDatagram, 2048);
    if (recording.datagrams.front().size() > 2048) {
        state.SkipWithError("datagram longer than 2048 bytes");
        return;
    }
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    receiver.acquiring.store(true);
    // Warm up: fill the sample ring once, so every page is in place and steady state reached.
    for (std::size_t done = 0; done < 1100000;) {
        for (const std::string& d : recording.datagrams) {
            receiver.parseFrames(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
            done += static_cast<std::size_t>(perDatagram);
        }
    }
    const std::uint64_t allocationsBefore = gAllocations.load();
    std::size_t passes = 0;
    for (auto _ : state) {
        for (const std::string& d : recording.datagrams) {
            receiver.parseFrames(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
        }
        ++passes;
    }
    const std::uint64_t allocations = gAllocations.load() - allocationsBefore;
    state.SetBytesProcessed(static_cast<std::int64_t>(passes * recording.bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(passes * recording.samples));
    state.counters["datagram_bytes"] = static_cast<double>(recording.datagrams.front().size());
    state.counters["allocs_per_datagram"] =
        static_cast<double>(allocations) / static_cast<double>(passes * recording.datagrams.size());
    state.counters["lost_in_ring"] = static_cast<double>(receiver.batchRing().lostSamples());
    state.SetLabel(code == 8 ? "code 8, 5 channels" : "code 12, 14 channels");
}

}  // namespace

// Every heap allocation of the process passes here (operator new ends in malloc).
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

BENCHMARK(parseAndDecode)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

#include "KVCtrlCmd.h"

#include <array>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "KVSharedConstants.h"
#include "ZRQVPayload.h"

namespace zrqv {
namespace {

// kCrcTables[k][b]: the register after byte b and then k zero bytes, from a zero register. The
// CRC is linear, so eight bytes at once are the sum of each byte's own part at its distance
// from the end, with the register added to the first two.
constexpr int kSlice = 8;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlice>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000) ? static_cast<std::uint16_t>((value << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(value << 1);
        }
        tables[0][i] = value;
    }
    for (int k = 1; k < kSlice; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t before = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

std::uint16_t crc16Tables(const std::uint8_t* bytes, std::size_t size, std::uint16_t crc) {
    const auto& t = kCrcTables;
    for (; size >= kSlice; size -= kSlice, bytes += kSlice) {
        crc = static_cast<std::uint16_t>(
            t[7][bytes[0] ^ (crc >> 8)] ^ t[6][bytes[1] ^ (crc & 0xFF)] ^ t[5][bytes[2]] ^
            t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

#if defined(__x86_64__)
// x^n mod P, P = x^16 + x^12 + x^5 + 1.
constexpr std::uint64_t powerOfXModP(unsigned n) {
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) {
            r ^= 0x11021;
        }
    }
    return r;
}

// Every received frame is checked, at up to 50 MB/s on the stream: with carry-less multiplies
// sixteen bytes at a time. The bytes so far, as a 128-bit polynomial A = hi x^64 + lo, move on
// by the next sixteen as A x^128 + B, and A x^128 = hi x^192 + lo x^128 is the same modulo P as
// hi (x^192 mod P) + lo (x^128 mod P), which fits 128 bits again. What is left, A and fewer than
// sixteen bytes, goes through the tables from a zero register; the start value is added to the
// first two bytes, as the tables add it.
__attribute__((target("pclmul,ssse3"))) std::uint16_t crc16Folded(const std::uint8_t* bytes,
                                                                  std::size_t size,
                                                                  std::uint16_t crc) {
    constexpr std::size_t kBlock = 16;
    if (size < 2 * kBlock) {
        return crc16Tables(bytes, size, crc);
    }
    // Polynomials read the first byte highest: each block's bytes reversed.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i powers = _mm_set_epi64x(static_cast<long long>(powerOfXModP(192)),
                                          static_cast<long long>(powerOfXModP(128)));
    __m128i folded = _mm_xor_si128(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reverse),
        _mm_set_epi64x(static_cast<long long>(std::uint64_t{crc} << 48), 0));
    bytes += kBlock;
    size -= kBlock;
    for (; size >= kBlock; size -= kBlock, bytes += kBlock) {
        folded = _mm_xor_si128(
            _mm_xor_si128(_mm_clmulepi64_si128(folded, powers, 0x11),
                          _mm_clmulepi64_si128(folded, powers, 0x00)),
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reverse));
    }
    alignas(kBlock) std::uint8_t rest[2 * kBlock];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(folded, reverse));
    std::memcpy(rest + kBlock, bytes, size);
    return crc16Tables(rest, kBlock + size, 0);
}

using Crc16Function = std::uint16_t (*)(const std::uint8_t*, std::size_t, std::uint16_t);

Crc16Function chooseCrc16() {
    // Static initialisers may run before the processor's features are read.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") ? crc16Folded
                                                                               : crc16Tables;
}

const Crc16Function kCrc16 = chooseCrc16();
#endif

}  // namespace

std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
#if defined(__x86_64__)
    return kCrc16(bytes, size, crc);
#else
    return crc16Tables(bytes, size, crc);
#endif
}

std::string ctrlCmd2Str(const KVCtrlCmd& cmd) {
    const std::size_t n = cmd.payload.size();
    std::string frame;
    frame.reserve(n + kRequestOverhead);
    frame.append(ZRQV_FRAME_HEAD);
    const unsigned length = static_cast<unsigned>(n + kRequestLengthExtra);
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(length & 0xFF));

    const std::size_t bodyStart = frame.size();
    frame.append(i32Of(cmd.deviceId));
    frame.push_back(static_cast<char>(cmd.cmd >> 8));
    frame.push_back(static_cast<char>(cmd.cmd & 0xFF));
    frame.push_back(static_cast<char>(cmd.flag));
    frame.append(cmd.payload);

    const std::uint16_t crc = crc16(frame.data() + bodyStart, frame.size() - bodyStart);
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc & 0xFF));
    return frame;
}

ZRQV_ERRCODE parseOptCode(std::uint8_t status) {
    switch (status & 0x0F) {
        case 0:
            return ZRQV_SUCCESS;
        case 1:
            return FPGA_COMM_ERR;
        case 2:
            return PARAM_UNACCEPTED;
        case 3:
            return NO_ACCESS;
        case 4:
            return DEVICE_IS_BUSY;
        default:
            return UNKNOWN_ERROR;
    }
}

}  // namespace zrqv

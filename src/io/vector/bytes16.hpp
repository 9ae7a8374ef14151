#pragma once

// Sixteen bytes in one vector register and the few operations that the scans of the input do
// with them, on SSE2 (x86-64) or NEON (ARM): each scan is written once for both. Only where
// ADIF2TROVAK_BYTES16 is 1; the plain code beside each scan serves the other builds.

#include "io/vector/simd.hpp"

#if ADIF2TROVAK_BYTES16

#include <cstdint>
#include <cstring>
#if ADIF2TROVAK_SSE2
#include <emmintrin.h>
#else
#include <arm_neon.h>
#endif

namespace adif2trovak::bytes16 {

/// Sixteen bytes as a vector type of the compiler, whose operators become the same
/// instructions on SSE2 and on NEON: what both do is written once, with them; only what the
/// two do differently (a byte repeated, a mask of one bit a byte, the halves as words) is
/// written for each.
#if ADIF2TROVAK_SSE2
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
#else
using Bytes16 = uint8x16_t;
#endif

/// The sixteen bytes at `p`, which need no alignment.
inline Bytes16 load(const char* p) {
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}
/// The same where `p` lies on a sixteen-byte boundary.
inline Bytes16 loadAligned(const char* p) {
    return load(static_cast<const char*>(__builtin_assume_aligned(p, 16)));
}
inline void store(char* p, Bytes16 bytes) {
    std::memcpy(p, &bytes, sizeof bytes);
}
inline void storeAligned(char* p, Bytes16 bytes) {
    store(static_cast<char*>(__builtin_assume_aligned(p, 16)), bytes);
}
/// 0xFF in each byte where `a` and `b` have the same byte, 0 elsewhere.
inline Bytes16 equal(Bytes16 a, Bytes16 b) {
    return reinterpret_cast<Bytes16>(a == b);
}
inline Bytes16 both(Bytes16 a, Bytes16 b) {
    return a & b;
}
inline Bytes16 either(Bytes16 a, Bytes16 b) {
    return a | b;
}
inline Bytes16 subtract(Bytes16 a, Bytes16 b) {
    return a - b;
}

#if ADIF2TROVAK_SSE2

/// `c` in each byte.
inline Bytes16 splat(char c) {
    return reinterpret_cast<Bytes16>(_mm_set1_epi8(c));
}
/// Bit k set where byte k of `matches` (a result of equal or inRange: each byte 0 or 0xFF) is
/// 0xFF.
inline std::uint32_t mask(Bytes16 matches) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(matches)));
}
/// True when all sixteen bytes of `a` and `b` are the same.
inline bool same(Bytes16 a, Bytes16 b) {
    return mask(equal(a, b)) == 0xFFFF;
}
/// Bytes 0 to 7 and 8 to 15 as little-endian words.
inline std::uint64_t lowWord(Bytes16 bytes) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(reinterpret_cast<__m128i>(bytes)));
}
inline std::uint64_t highWord(Bytes16 bytes) {
    const auto words = reinterpret_cast<__m128i>(bytes);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(words, words)));
}

#else

inline Bytes16 splat(char c) {
    return vdupq_n_u8(static_cast<std::uint8_t>(c));
}

// NEON has no instruction that gathers one bit a byte: each byte keeps the bit of its place
// within its half, and pairwise additions gather them, eight bytes into one.
inline Bytes16 placeBits(Bytes16 matches) {
    alignas(16) static constexpr std::uint8_t kPlaceBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                                1, 2, 4, 8, 16, 32, 64, 128};
    return vandq_u8(matches, vld1q_u8(kPlaceBits));
}
inline std::uint32_t mask(Bytes16 matches) {
    const Bytes16 bits = placeBits(matches);
    uint8x8_t sums = vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
    sums = vpadd_u8(sums, sums);
    sums = vpadd_u8(sums, sums);
    return vget_lane_u16(vreinterpret_u16_u8(sums), 0);
}
/// The bytes of `matches` (a result of equal or inRange) as four bits each, byte k at bit
/// 4 k, all set where it is 0xFF: one narrowing shift, where mask takes the additions above.
/// For a scan that needs only the places of its matches (a count of zero bits over four is a
/// byte's place), not one bit a byte.
inline constexpr int kMatchBits = 4;
inline std::uint64_t matchBits(Bytes16 matches) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(matches), 4)), 0);
}
inline bool same(Bytes16 a, Bytes16 b) {
#if defined(__aarch64__)
    return vminvq_u8(vceqq_u8(a, b)) == 0xFF;
#else
    return mask(equal(a, b)) == 0xFFFF;
#endif
}
inline std::uint64_t lowWord(Bytes16 bytes) {
    return vgetq_lane_u64(vreinterpretq_u64_u8(bytes), 0);
}
inline std::uint64_t highWord(Bytes16 bytes) {
    return vgetq_lane_u64(vreinterpretq_u64_u8(bytes), 1);
}

#endif

/// 0xFF in each byte from `first` to `first` + `count` - 1 (as unsigned bytes, count at most
/// 128), 0 elsewhere. Those bytes, moved to -128 and up, are the only ones below -128 + count
/// as signed bytes: one compare that both instruction sets have.
inline Bytes16 inRange(Bytes16 bytes, char first, int count) {
    using Signed16 = std::int8_t __attribute__((vector_size(16)));
    const auto moved = reinterpret_cast<Signed16>(bytes + splat(static_cast<char>(0x80 - first)));
    return reinterpret_cast<Bytes16>(
        moved < reinterpret_cast<Signed16>(splat(static_cast<char>(-128 + count))));
}

/// Bit 16 j + k set where byte k of `matches[j]` is 0xFF: the mask of sixty-four places.
inline std::uint64_t mask(Bytes16 m0, Bytes16 m1, Bytes16 m2, Bytes16 m3) {
#if ADIF2TROVAK_NEON && defined(__aarch64__)
    // Three rounds of pairwise additions over the four at once.
    const uint8x16_t pairs01 = vpaddq_u8(placeBits(m0), placeBits(m1));
    const uint8x16_t pairs23 = vpaddq_u8(placeBits(m2), placeBits(m3));
    const uint8x16_t quads = vpaddq_u8(pairs01, pairs23);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quads, quads)), 0);
#else
    return std::uint64_t{mask(m0)} | (std::uint64_t{mask(m1)} << 16) |
           (std::uint64_t{mask(m2)} << 32) | (std::uint64_t{mask(m3)} << 48);
#endif
}

/// Upper-cases a-z to A-Z in each of the sixteen bytes where the byte of `caseBits` is 0x20;
/// where it is 0 the byte stays, as does every byte but a-z. A choice made by masks, not by a
/// branch, costs no misprediction when it changes from one value to the next.
inline Bytes16 upperWhere(Bytes16 bytes, Bytes16 caseBits) {
    return subtract(bytes, both(inRange(bytes, 'a', 26), caseBits));
}

/// Upper-cases a-z to A-Z in each of the sixteen bytes; other bytes stay.
inline Bytes16 upper(Bytes16 bytes) {
    return upperWhere(bytes, splat(0x20));
}

} // namespace adif2trovak::bytes16

#endif

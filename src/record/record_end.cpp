#include "record/record_end.hpp"

#include "io/platform/processor.hpp"
#include "io/vector/bytes16.hpp"
#include "record/text.hpp"
#include "record/work_count.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if ADIF2TROVAK_AVX2
#include <immintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the marker is read as a word");

namespace adif2trovak {

namespace {

constexpr std::string_view kRecordEnd = "<EOR>";
// "eor>" as the four bytes behind "<", read from memory into a word.
constexpr std::uint32_t kRecordEndWord =
    'e' | ('o' << 8) | ('r' << 16) | (std::uint32_t{'>'} << 24);
// Setting bit 5 of a byte makes "E" and "e" (and no other byte) "e", and so on: the three
// letters are matched in any case by one OR, and ">" as it is.
constexpr std::uint32_t kLowerLetters = 0x00202020;

// Position of the first "<" in text[pos, size), or size when there is none (pos <= size). Tags
// are a few bytes apart, so short steps come first; a long value is left to memchr.
inline std::size_t findOpen(std::string_view text, std::size_t pos) {
#if ADIF2TROVAK_BYTES16
    const bytes16::Bytes16 open = bytes16::splat('<');
    for (int step = 0; step < 4 && pos + 16 <= text.size(); ++step, pos += 16) {
        const std::uint32_t mask =
            bytes16::mask(bytes16::equal(bytes16::load(text.data() + pos), open));
        if (mask != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    if (text.size() - pos < 16) {
        // A few places: a call of memchr costs more than looking at them.
        while (pos < text.size() && text[pos] != '<') {
            ++pos;
        }
        return pos;
    }
    const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// True when the four characters at `p` are "EOR>" in any letter case.
inline bool closesRecordEnd(const char* p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return (word | kLowerLetters) == kRecordEndWord;
}

constexpr std::size_t kNotFound = std::string_view::npos;

// The first of the candidates (bit k of `mask`: a "<" at `pos` + k followed by "E" or "e")
// that opens a whole "<EOR>"; kNotFound when none does.
inline std::size_t recordEndAmong(std::string_view text, std::size_t pos, std::uint64_t mask) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(mask));
        if (closesRecordEnd(text.data() + candidate + 1)) {
            return candidate;
        }
    }
    return kNotFound;
}

// The search in steps of `width` places, `candidates(at)` giving the candidate mask of the
// places at `at`: the loads of a step reach one byte beyond its places, and a whole marker
// needs four more behind its "<", so the steps cover the places before the last four. The
// places that no whole step covers are searched by one more step that ends where the text
// allows, its places before `pos` dropped: a line that ends in "<EOR>" finds it without a
// place-by-place tail. Returns the first "<EOR>", or kNotFound with `pos` where the search
// stopped.
template <std::size_t width, typename Candidates>
[[gnu::always_inline]] inline std::size_t
findRecordEndInSteps(std::string_view text, std::size_t& pos, Candidates candidates) {
    constexpr std::size_t kReach = width + kRecordEnd.size() - 1; // bytes a step needs
    if (text.size() < kReach) {
        return kNotFound;
    }
    const std::size_t lastStep = text.size() - kReach;
    std::size_t at = pos;
    for (; at <= lastStep; at += width) {
        if (const std::size_t found = recordEndAmong(text, at, candidates(text.data() + at));
            found != kNotFound) {
            return found;
        }
    }
    if (at < lastStep + width) {
        const std::uint64_t mask =
            candidates(text.data() + lastStep) & (~std::uint64_t{0} << (at - lastStep));
        if (const std::size_t found = recordEndAmong(text, lastStep, mask); found != kNotFound) {
            return found;
        }
        at = lastStep + width;
    }
    pos = at;
    return kNotFound;
}

// From one "<" to the next: the last few places of the wide searches, or all of them. Kept
// out of the wide searches' functions, whose usual end is a marker found by their steps.
[[gnu::noinline]] ScanStop findRecordEndPlain(std::string_view text, std::size_t pos) {
    for (;;) {
        const std::size_t open = findOpen(text, pos);
        const std::size_t available = text.size() - open;
        if (available >= kRecordEnd.size()) {
            if (closesRecordEnd(text.data() + open + 1)) {
                return {ScanStop::RecordEnd, open};
            }
        } else if (available == 0) {
            return {ScanStop::Nothing, open};
        } else {
            std::size_t k = 1;
            while (k < available && upperAscii(text[open + k]) == kRecordEnd[k]) {
                ++k;
            }
            if (k == available) {
                return {ScanStop::NeedMore, open};
            }
        }
        pos = open + 1;
    }
}

#if ADIF2TROVAK_BYTES16
// 0xFF in the byte of each of the sixteen places at `at` that holds "<" followed by "E" or "e".
// Setting bit 5 makes "E" and "e", and no other byte, "e".
inline bytes16::Bytes16 candidateBytes(const char* at) {
    using namespace bytes16;
    return both(equal(load(at), splat('<')), equal(either(load(at + 1), splat(0x20)), splat('e')));
}

// The candidates among sixteen places: each "<" followed by "E" or "e".
inline std::uint32_t candidates16(const char* at) {
    return bytes16::mask(candidateBytes(at));
}

// Steps of `width` places, `candidates` giving the candidate mask of each, and `rest` for the
// places that they leave.
template <std::size_t width, auto candidates, ScanStop (*rest)(std::string_view, std::size_t)>
ScanStop findRecordEndWide(std::string_view text, std::size_t pos) {
    if (const std::size_t found = findRecordEndInSteps<width>(text, pos, candidates);
        found != kNotFound) {
        return {ScanStop::RecordEnd, found};
    }
    return rest(text, pos);
}

// Sixteen places a step (SSE2, and NEON in a text too short for a wider step).
constexpr auto findRecordEnd16 = findRecordEndWide<16, candidates16, findRecordEndPlain>;
#endif

#if ADIF2TROVAK_NEON
// NEON gathers the mask of sixty-four places in fewer instructions than four of sixteen, so
// the search takes sixty-four places a step.
inline std::uint64_t candidates64(const char* at) {
    return bytes16::mask(candidateBytes(at), candidateBytes(at + 16), candidateBytes(at + 32),
                         candidateBytes(at + 48));
}

constexpr auto findRecordEndNeon = findRecordEndWide<64, candidates64, findRecordEnd16>;
#endif

#if ADIF2TROVAK_AVX2
// The same among sixty-four places, in two halves: the reading thread looks at every byte of
// the input, and on processors that have AVX2 this takes a quarter of the steps.
[[gnu::target("avx2")]] inline std::uint64_t candidatesAvx2(const char* at) {
    std::uint32_t halves[2];
    for (std::size_t h = 0; h < 2; ++h) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * h));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * h + 1));
        halves[h] = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('<')),
                             _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('E')),
                                             _mm256_cmpeq_epi8(next, _mm256_set1_epi8('e'))))));
    }
    return halves[0] | (std::uint64_t{halves[1]} << 32);
}

[[gnu::target("avx2")]] ScanStop findRecordEndAvx2(std::string_view text, std::size_t pos) {
    if (const std::size_t found = findRecordEndInSteps<64>(text, pos, candidatesAvx2);
        found != kNotFound) {
        return {ScanStop::RecordEnd, found};
    }
#if ADIF2TROVAK_SSE2
    // A text shorter than a step of 64 places: sixteen a step.
    return findRecordEnd16(text, pos);
#else
    return findRecordEndPlain(text, pos);
#endif
}
#endif

// The widest search the processor offers, found once.
const RecordEndSearch kWidestSearch = [] {
    for (const RecordEndSearch search :
         {RecordEndSearch::Avx2, RecordEndSearch::Sse2, RecordEndSearch::Neon}) {
        if (supportsSearch(search)) {
            return search;
        }
    }
    return RecordEndSearch::Plain;
}();

} // namespace

bool supportsSearch(RecordEndSearch search) {
    switch (search) {
    case RecordEndSearch::Avx2:
        return ADIF2TROVAK_AVX2 != 0 && processorHasAvx2();
    case RecordEndSearch::Sse2:
        return ADIF2TROVAK_SSE2 != 0;
    case RecordEndSearch::Neon:
        return ADIF2TROVAK_NEON != 0;
    case RecordEndSearch::Plain:
        break;
    }
    return true;
}

ScanStop findRecordEnd(std::string_view text, std::size_t pos) {
    return findRecordEnd(text, pos, kWidestSearch);
}

namespace {
ScanStop findRecordEndWith(std::string_view text, std::size_t pos, RecordEndSearch search) {
    switch (search) {
#if ADIF2TROVAK_AVX2
    case RecordEndSearch::Avx2:
        return findRecordEndAvx2(text, pos);
#endif
#if ADIF2TROVAK_SSE2
    case RecordEndSearch::Sse2:
        return findRecordEnd16(text, pos);
#endif
#if ADIF2TROVAK_NEON
    case RecordEndSearch::Neon:
        return findRecordEndNeon(text, pos);
#endif
    default:
        return findRecordEndPlain(text, pos);
    }
}

} // namespace

ScanStop findRecordEnd(std::string_view text, std::size_t pos, RecordEndSearch search) {
    const ScanStop stop = findRecordEndWith(text, pos, search);
    // The places up to the stop, and the marker read there.
    countWork(std::min(text.size(), stop.pos + 5) - pos + 1);
    return stop;
}

} // namespace adif2trovak

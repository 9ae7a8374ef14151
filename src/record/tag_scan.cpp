#include "record/tag_scan.hpp"

#include "record/text.hpp"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 is chosen at run time, where the processor has it; GCC and Clang compile it for x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADIF2TROVAK_AVX2_SEARCH 1
#include <immintrin.h>
#else
#define ADIF2TROVAK_AVX2_SEARCH 0
#endif

static_assert(std::endian::native == std::endian::little, "tag names are packed little-endian");

namespace adif2trovak {

namespace {

constexpr std::size_t kShortestName = 3; // "QTH"
constexpr std::size_t kLongestName = 12; // "QSL_DIPLOMED"
constexpr std::string_view kRecordEnd = "<EOR>";
// "EOR>" as the four bytes behind "<", read from memory into the low half of a word.
constexpr std::uint64_t kRecordEndWord =
    'E' | ('O' << 8) | ('R' << 16) | (std::uint64_t{'>'} << 24);

// Position of the first "<" in text[pos, size), or size when there is none. Tags are a few
// bytes apart, so short steps come first; a long value is left to memchr.
inline std::size_t findOpen(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    for (int step = 0; step < 4 && pos + 16 <= text.size(); ++step, pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open)));
        if (mask != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    if (pos >= text.size()) {
        return text.size();
    }
    const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// True when the four characters at `p` are "EOR>" in any letter case.
inline bool closesRecordEnd(const char* p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return static_cast<std::uint32_t>(upperWord(word)) == kRecordEndWord;
}

// A catalogue name, upper-cased and zero-padded to sixteen bytes, with its length.
struct CatalogueName {
    std::array<char, 16> upper{};
    std::size_t length = 0;
};

// The first eight characters of a zero-padded name, as a word read from memory.
constexpr std::uint64_t firstWord(const std::array<char, 16>& upper) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(upper[k])) << (8 * k);
    }
    return word;
}

// The catalogue names, and a table in which the first eight characters and the length of each
// name have a slot of their own: one multiplication names the only entry a tag may be, and one
// comparison of sixteen bytes tells whether it is.
class NameIndex {
public:
    constexpr NameIndex() {
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string_view name = kCatalogue[static_cast<std::size_t>(i)].name;
            CatalogueName& entry = m_names[static_cast<std::size_t>(i) + 1];
            for (std::size_t k = 0; k < name.size(); ++k) {
                entry.upper[k] = upperAscii(name[k]);
            }
            entry.length = name.size();
        }
        // Odd multipliers are tried in turn until no two names share a slot.
        for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;;
             multiplier += 0x4A8B9E2D3C6F1E02ULL) {
            std::array<std::uint8_t, kSlots> slots{};
            bool distinct = true;
            for (std::size_t e = 1; e <= kFieldCount && distinct; ++e) {
                const CatalogueName& name = m_names[e];
                std::uint8_t& slot = slots[slotOf(firstWord(name.upper), name.length, multiplier)];
                distinct = slot == 0;
                slot = static_cast<std::uint8_t>(e);
            }
            if (distinct) {
                m_slots = slots;
                m_multiplier = multiplier;
                return;
            }
        }
    }

    // The only entry whose name may begin with `first` and be `length` long; 0 for none.
    std::size_t candidate(std::uint64_t first, std::size_t length) const {
        return m_slots[slotOf(first, length, m_multiplier)];
    }
    // The name of entry `entryNumber`; entry 0 has the empty name, which no tag matches.
    const CatalogueName& name(std::size_t entryNumber) const { return m_names[entryNumber]; }

private:
    static constexpr int kSlotBits = 9;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static constexpr std::size_t slotOf(std::uint64_t first, std::size_t length,
                                        std::uint64_t multiplier) {
        return static_cast<std::size_t>(((first ^ (std::uint64_t{length} << 56)) * multiplier) >>
                                        (64 - kSlotBits));
    }

    std::array<CatalogueName, kFieldCount + 1> m_names{};
    std::array<std::uint8_t, kSlots> m_slots{};
    std::uint64_t m_multiplier = 0;
};

constexpr NameIndex kNameIndex;

// The catalogue tag that the "<" at `p` opens, one byte at a time, where `available` bytes
// follow the "<": entry number (0 for none) and, in the next byte, the name's length.
inline std::uint32_t tagAtBytes(const char* p, std::size_t available) {
    std::size_t length = 0;
    const std::size_t limit = std::min<std::size_t>(available, 16);
    while (length < limit && p[1 + length] != ':') {
        ++length;
    }
    if (length == limit || length < kShortestName || length > kLongestName) {
        return 0;
    }
    std::array<char, 16> name{};
    for (std::size_t k = 0; k < length; ++k) {
        name[k] = upperAscii(p[1 + k]);
    }
    const std::size_t entryNumber = kNameIndex.candidate(firstWord(name), length);
    const CatalogueName& candidate = kNameIndex.name(entryNumber);
    if (candidate.length != length || candidate.upper != name) {
        return 0;
    }
    return static_cast<std::uint32_t>(entryNumber | (length << 8));
}

// The catalogue tag that the "<" at `p` opens; the sixteen bytes behind it must be readable.
// Returns its entry number (0 when it opens none) and, in the next byte, the length of its
// name. A name is at most twelve characters, so a tag's ":" stands within those sixteen bytes.
[[gnu::always_inline]] inline std::uint32_t tagAt(const char* p) {
#if defined(__SSE2__)
    // Sixteen bytes at once: where the first ":" is, and the name upper-cased (a-z, moved to
    // -128 to -103, are the only bytes below -102) and cut at the ":".
    static constexpr std::array<char, 32> kLeading = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                      -1, -1, -1, -1, -1, -1, -1, -1};
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const auto colons =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))));
    const auto length = static_cast<std::size_t>(std::countr_zero(colons | 0x10000U));
    if (length < kShortestName || length > kLongestName) {
        return 0;
    }
    const __m128i lower =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                       _mm_set1_epi8(-128 + 26));
    const __m128i name = _mm_and_si128(
        _mm_sub_epi8(bytes, _mm_and_si128(lower, _mm_set1_epi8(0x20))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeading.data() + 16 - length)));
    std::uint64_t first = 0;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&first), name);
    const std::size_t entryNumber = kNameIndex.candidate(first, length);
    const CatalogueName& candidate = kNameIndex.name(entryNumber);
    const __m128i expected =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate.upper.data()));
    if (candidate.length != length || _mm_movemask_epi8(_mm_cmpeq_epi8(name, expected)) != 0xFFFF) {
        return 0;
    }
    return static_cast<std::uint32_t>(entryNumber | (length << 8));
#else
    return tagAtBytes(p, 16);
#endif
}

} // namespace

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

// The first of the candidates (bit k of `mask`: a "<" at `pos` + k followed by "E" or "e")
// that opens a whole "<EOR>"; kNotFound when none does.
inline std::size_t recordEndAmong(std::string_view text, std::size_t pos, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(mask));
        if (closesRecordEnd(text.data() + candidate + 1)) {
            return candidate;
        }
    }
    return kNotFound;
}

#if defined(__SSE2__)
// Sixteen places at a time, each "<" followed by "E" or "e" is a candidate; loads reach one
// byte beyond the sixteen, so the last few places are left to the caller. Returns the first
// "<EOR>", or kNotFound with `pos` where the search stopped.
std::size_t findRecordEndSse2(std::string_view text, std::size_t& pos) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i upperE = _mm_set1_epi8('E');
    const __m128i lowerE = _mm_set1_epi8('e');
    while (pos + 16 + kRecordEnd.size() <= text.size()) {
        const auto* at = reinterpret_cast<const __m128i*>(text.data() + pos);
        const __m128i here = _mm_loadu_si128(at);
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, open), _mm_or_si128(_mm_cmpeq_epi8(next, upperE),
                                                                   _mm_cmpeq_epi8(next, lowerE)))));
        if (const std::size_t found = recordEndAmong(text, pos, mask); found != kNotFound) {
            return found;
        }
        pos += 16;
    }
    return kNotFound;
}
#endif

#if ADIF2TROVAK_AVX2_SEARCH
// The same as findRecordEndSse2, thirty-two places at a time: the reading thread looks at
// every byte of the input, and on processors that have AVX2 this halves its steps.
[[gnu::target("avx2")]] std::size_t findRecordEndAvx2(std::string_view text, std::size_t& pos) {
    const __m256i open = _mm256_set1_epi8('<');
    const __m256i upperE = _mm256_set1_epi8('E');
    const __m256i lowerE = _mm256_set1_epi8('e');
    while (pos + 32 + kRecordEnd.size() <= text.size()) {
        const __m256i here =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos));
        const __m256i next =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos + 1));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(here, open),
            _mm256_or_si256(_mm256_cmpeq_epi8(next, upperE), _mm256_cmpeq_epi8(next, lowerE)))));
        if (const std::size_t found = recordEndAmong(text, pos, mask); found != kNotFound) {
            return found;
        }
        pos += 32;
    }
    return kNotFound;
}
#endif

// The widest search the processor offers, found once.
const RecordEndSearch kWidestSearch = [] {
#if ADIF2TROVAK_AVX2_SEARCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return RecordEndSearch::Avx2;
    }
#endif
#if defined(__SSE2__)
    return RecordEndSearch::Sse2;
#else
    return RecordEndSearch::Plain;
#endif
}();

} // namespace

bool supportsSearch(RecordEndSearch search) {
    return static_cast<int>(search) <= static_cast<int>(kWidestSearch);
}

ScanStop findRecordEnd(std::string_view text, std::size_t pos) {
    return findRecordEnd(text, pos, kWidestSearch);
}

ScanStop findRecordEnd(std::string_view text, std::size_t pos, RecordEndSearch search) {
#if ADIF2TROVAK_AVX2_SEARCH
    if (search == RecordEndSearch::Avx2) {
        if (const std::size_t found = findRecordEndAvx2(text, pos); found != kNotFound) {
            return {ScanStop::RecordEnd, found};
        }
    }
#endif
#if defined(__SSE2__)
    if (search != RecordEndSearch::Plain) {
        if (const std::size_t found = findRecordEndSse2(text, pos); found != kNotFound) {
            return {ScanStop::RecordEnd, found};
        }
    }
#endif
    // The last few places, or all of them: from one "<" to the next.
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

namespace {

// Bit k set: window[k] is "<", for the 64 bytes of `window`. One mask serves every "<" of a
// window, where a search from each "<" to the next would restart for each tag.
inline std::uint64_t openMask(const char* window) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * k));
        mask |= static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open))))
                << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 64; ++k) {
        mask |= static_cast<std::uint64_t>(window[k] == '<') << k;
    }
    return mask;
#endif
}

} // namespace

RecordTags findTags(std::string_view text, std::uint64_t wanted) {
    RecordTags tags;
    // Kept in registers until the end: bit n is set for an entry that is not wanted or found
    // already (bit 0, no entry, always).
    std::uint64_t skipped = ~wanted | 1;
    std::size_t count = 0;
    const std::size_t size = text.size();
    const auto visit = [&](std::size_t base, std::uint64_t opens) {
        for (; opens != 0; opens &= opens - 1) {
            const std::size_t open = base + static_cast<std::size_t>(std::countr_zero(opens));
            std::uint32_t tag = 0;
            if (size - open > 16) {
                tag = tagAt(text.data() + open);
            } else {
                // Near the end of the text: a name cut by the end finds no ":".
                tag = tagAtBytes(text.data() + open, size - open - 1);
            }
            const std::uint32_t entryNumber = tag & 0xFF;
            const std::uint32_t nameLength = tag >> 8;
            const std::uint64_t bit = std::uint64_t{1} << entryNumber;
            if ((skipped & bit) == 0) {
                skipped |= bit;
                tags.m_found[count++] = {static_cast<std::uint32_t>(open),
                                         static_cast<std::uint8_t>(entryNumber),
                                         static_cast<std::uint8_t>(nameLength)};
            }
        }
    };
    std::size_t base = 0;
    for (; base + 64 <= size; base += 64) {
        visit(base, openMask(text.data() + base));
    }
    if (base < size && size >= 64) {
        // The last bytes: the window that ends with the text, its bits for them moved down. No
        // load reaches beyond the text, and none reads a copy just written, which stalls.
        visit(base, openMask(text.data() + size - 64) >> (64 - (size - base)));
    } else if (base < size) {
        std::uint64_t opens = 0;
        for (std::size_t k = 0; k < size; ++k) {
            opens |= static_cast<std::uint64_t>(text[k] == '<') << k;
        }
        visit(0, opens);
    }
    tags.m_seen = skipped & wanted;
    tags.m_count = count;
    return tags;
}

} // namespace adif2trovak

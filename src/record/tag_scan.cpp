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

// True for the bytes a catalogue name may hold: letters, digits and "_".
constexpr std::array<bool, 256> kIsNameCharacter = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return table;
}();

// A name of up to 16 upper-case characters, zero-padded, as two words for quick comparison.
struct PackedName {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend constexpr bool operator==(const PackedName&, const PackedName&) = default;
};

constexpr PackedName pack(const std::array<char, 16>& upper) {
    PackedName packed;
    for (std::size_t k = 0; k < 8; ++k) {
        packed.low |= static_cast<std::uint64_t>(static_cast<unsigned char>(upper[k])) << (8 * k);
        packed.high |= static_cast<std::uint64_t>(static_cast<unsigned char>(upper[k + 8]))
                       << (8 * k);
    }
    return packed;
}

// Index (0 to 8) of the first ":" byte in a word read from memory; 8 when there is none.
inline std::size_t firstColon(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t x = word ^ (':' * ones);
    const std::uint64_t zero = (x - ones) & ~x & (0x80 * ones);
    return zero == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zero)) / 8;
}

// The `length` (3 to 12) name characters at `name`, upper-cased and packed. Reads no byte
// beyond the name.
inline PackedName packName(const char* name, std::size_t length) {
    std::array<char, 16> bytes{};
    std::memcpy(bytes.data(), name, length);
    PackedName packed;
    std::memcpy(&packed.low, bytes.data(), 8);
    std::memcpy(&packed.high, bytes.data() + 8, 8);
    packed.low = upperWord(packed.low);
    packed.high = upperWord(packed.high);
    return packed;
}

// Catalogue names upper-cased, in a table where each has a slot of its own: a name is found
// with one multiplication and one comparison.
class NameIndex {
public:
    constexpr NameIndex() {
        // Odd multipliers are tried in turn until no two names share a slot.
        for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;;
             multiplier += 0x4A8B9E2D3C6F1E02ULL) {
            std::array<Name, kSlots> table{};
            bool distinct = true;
            for (int i = 0; i < kFieldCount && distinct; ++i) {
                const std::string_view name = kCatalogue[static_cast<std::size_t>(i)].name;
                std::array<char, 16> upper{};
                for (std::size_t k = 0; k < name.size(); ++k) {
                    upper[k] = upperAscii(name[k]);
                }
                const PackedName packed = withLength(pack(upper), name.size());
                Name& slot = table[slotOf(packed, multiplier)];
                distinct = slot.entryNumber == 0;
                slot = {packed, i + 1};
            }
            if (distinct) {
                m_table = table;
                m_multiplier = multiplier;
                return;
            }
        }
    }

    // Entry number of a packed upper-case name of `length` characters; 0 when none.
    int find(const PackedName& name, std::size_t length) const {
        const PackedName packed = withLength(name, length);
        const Name& slot = m_table[slotOf(packed, m_multiplier)];
        return slot.packed == packed ? slot.entryNumber : 0;
    }

private:
    static constexpr int kSlotBits = 9;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    struct Name {
        PackedName packed;
        int entryNumber = 0;
    };
    // The key of a name: its packed characters with its length in the top byte, which no name
    // of at most 12 characters fills. Without the length, a name followed by NUL bytes would
    // pack like the name alone.
    static constexpr PackedName withLength(PackedName packed, std::size_t length) {
        packed.high |= static_cast<std::uint64_t>(length) << 56;
        return packed;
    }
    static constexpr std::size_t slotOf(const PackedName& packed, std::uint64_t multiplier) {
        return static_cast<std::size_t>(
            ((packed.low ^ (packed.high * 0xC2B2AE3D27D4EB4FULL)) * multiplier) >>
            (64 - kSlotBits));
    }

    std::array<Name, kSlots> m_table{};
    std::uint64_t m_multiplier = 0;
};

constexpr NameIndex kNameIndex;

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

// What the "<" at `pos` opens when fewer than 17 characters are left from it to the end of the
// text.
[[gnu::noinline]] Opening classifyNearEnd(std::string_view text, std::size_t pos) {
    const std::size_t available = text.size() - pos;
    // "<EOR>", compared without letter case:
    const std::size_t compared = std::min(available, kRecordEnd.size());
    std::size_t k = 1;
    while (k < compared && upperAscii(text[pos + k]) == kRecordEnd[k]) {
        ++k;
    }
    if (k == kRecordEnd.size()) {
        return {Opening::RecordEnd, 0, 0};
    }
    if (k == compared) {
        return {Opening::NeedMore, 0, 0};
    }
    // Near the end of the text: the name runs up to the first character that no name holds.
    const std::size_t limit = std::min(text.size(), pos + 2 + kLongestName);
    std::size_t end = pos + 1;
    while (end < limit && kIsNameCharacter[static_cast<unsigned char>(text[end])]) {
        ++end;
    }
    const std::size_t length = end - pos - 1;
    if (length > kLongestName) {
        return {};
    }
    if (end == text.size()) {
        return {Opening::NeedMore, 0, 0};
    }
    if (text[end] != ':' || length < kShortestName) {
        return {};
    }
    const int entryNumber = kNameIndex.find(packName(text.data() + pos + 1, length), length);
    if (entryNumber == 0) {
        return {};
    }
    return {Opening::Tag, static_cast<std::uint32_t>(entryNumber),
            static_cast<std::uint32_t>(length)};
}

// True when the four characters at `p` are "EOR>" in any letter case.
inline bool closesRecordEnd(const char* p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return static_cast<std::uint32_t>(upperWord(word)) == kRecordEndWord;
}

// The catalogue tag that the "<" at `p` opens, where 16 characters or more follow it: its entry
// number (0 when it opens none) and, in the next byte, the length of its name. Two words,
// upper-cased at once, hold the longest name and its ":"; a name is letters, digits and "_", so
// bytes that no name holds never match a packed catalogue name.
[[gnu::always_inline]] inline std::uint32_t tagAt(const char* p) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, p + 1, 8);
    low = upperWord(low);
    std::size_t length = firstColon(low);
    if (length < 8) {
        if (length < kShortestName) {
            return 0;
        }
        low &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
        std::memcpy(&high, p + 9, 8);
        high = upperWord(high);
        length = 8 + firstColon(high);
        if (length > kLongestName) {
            return 0;
        }
        high &= (std::uint64_t{1} << (8 * (length - 8))) - 1;
    }
    const int entryNumber = kNameIndex.find({low, high}, length);
    return static_cast<std::uint32_t>(entryNumber) | static_cast<std::uint32_t>(length << 8);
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
            return {Opening::RecordEnd, found};
        }
    }
#endif
#if defined(__SSE2__)
    if (search != RecordEndSearch::Plain) {
        if (const std::size_t found = findRecordEndSse2(text, pos); found != kNotFound) {
            return {Opening::RecordEnd, found};
        }
    }
#endif
    // The last few places, or all of them: from one "<" to the next.
    for (;;) {
        const std::size_t open = findOpen(text, pos);
        const std::size_t available = text.size() - open;
        if (available >= kRecordEnd.size()) {
            if (closesRecordEnd(text.data() + open + 1)) {
                return {Opening::RecordEnd, open};
            }
        } else if (available == 0) {
            return {Opening::Nothing, open};
        } else {
            std::size_t k = 1;
            while (k < available && upperAscii(text[open + k]) == kRecordEnd[k]) {
                ++k;
            }
            if (k == available) {
                return {Opening::NeedMore, open};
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
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open))))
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
            std::uint32_t entryNumber = 0;
            std::uint32_t nameLength = 0;
            if (size - open > 2 * sizeof(std::uint64_t)) {
                const std::uint32_t tag = tagAt(text.data() + open);
                entryNumber = tag & 0xFF;
                nameLength = tag >> 8;
            } else if (const Opening opening = classifyNearEnd(text, open);
                       opening.kind() == Opening::Tag) {
                entryNumber = opening.entryNumber();
                nameLength = opening.nameLength();
            }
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
    if (base < size) {
        // The last bytes, in a window of their own: no load reaches beyond the text.
        std::array<char, 64> window{};
        std::memcpy(window.data(), text.data() + base, size - base);
        visit(base, openMask(window.data()));
    }
    tags.m_seen = skipped & wanted;
    tags.m_count = count;
    return tags;
}

} // namespace adif2trovak

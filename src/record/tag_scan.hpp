#pragma once

// Finding the catalogue tags of a record text, for the tag extraction. The scan is inline, so
// that the extraction handles each tag as the scan finds it.

#include "io/vector/bytes16.hpp"
#include "record/qso_record.hpp"
#include "record/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "tag names are packed little-endian");

namespace adif2trovak {

/// A catalogue tag in a record text: where its "<" stands, from the record's start; its entry;
/// the length of its name. In the usual form "<NAME:digits>", with the ">" within the sixteen
/// characters behind the "<", also the declared length and where the value starts.
struct FoundTag {
    std::size_t offset;
    std::size_t entryNumber;
    std::size_t nameLength;
    std::size_t valueStart;     // 0: not the usual form; the length text is still to be read
    std::size_t declaredLength; // the digits' number, when valueStart is not 0
};

namespace tag_scan {

/// A catalogue tag's name as found behind a "<": its entry (0: none) and its length.
struct TagName {
    std::size_t entryNumber;
    std::size_t length;
};

inline constexpr std::size_t kShortestName = 3; // "QTH"
inline constexpr std::size_t kLongestName = 12; // "QSL_DIPLOMED"

// The first eight characters of a zero-padded name, as a word read from memory.
constexpr std::uint64_t firstWord(const char* upper) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(upper[k])) << (8 * k);
    }
    return word;
}

// The catalogue names as keys: each upper-cased with its ":" behind it, zero-padded. A tag's
// name with the ":" that ends it, upper-cased, equals an entry's key exactly when it is that
// entry's name: the ":" stands where the name ends, so one comparison of sixteen bytes tests
// the name and its length. A table gives the first eight bytes of each key a slot of its own:
// one multiplication and one load name the only entry a tag may be.
class NameIndex {
public:
    constexpr NameIndex() {
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string_view name = kCatalogue[static_cast<std::size_t>(i)].name;
            const auto e = static_cast<std::size_t>(i) + 1;
            for (std::size_t k = 0; k < name.size(); ++k) {
                m_upper[kRow * (e + 1) + k] = upperAscii(name[k]);
            }
            m_upper[kRow * (e + 1) + name.size()] = ':';
        }
        // Odd multipliers are tried in turn until no two names share a slot.
        for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;;
             multiplier += 0x4A8B9E2D3C6F1E02ULL) {
            std::array<std::uint8_t, kSlots> slots{};
            bool distinct = true;
            for (std::size_t e = 1; e <= kFieldCount && distinct; ++e) {
                std::uint8_t& slot = slots[slotOf(firstWord(upper(e)), multiplier)];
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

    // The only entry whose key may begin with the word `first`; 0 for none.
    std::size_t candidate(std::uint64_t first) const {
        return m_slots[slotOf(first, m_multiplier)];
    }
    // The key of entry `entryNumber`: its name upper-cased, ":" and zeros, sixteen bytes; the
    // sixteen bytes before it may be read too. Entry 0 has the key of zeros, which no tag's
    // name with its ":" matches.
    constexpr const char* upper(std::size_t entryNumber) const {
        return m_upper.data() + kRow * (entryNumber + 1);
    }

private:
    static constexpr std::size_t kRow = 16;
    static constexpr int kSlotBits = 9;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static constexpr std::size_t slotOf(std::uint64_t first, std::uint64_t multiplier) {
        return static_cast<std::size_t>((first * multiplier) >> (64 - kSlotBits));
    }

    // Row 0 is padding, row e + 1 the key of entry e.
    std::array<char, kRow*(kFieldCount + 2)> m_upper{};
    std::array<std::uint8_t, kSlots> m_slots{};
    std::uint64_t m_multiplier = 0;
};

inline constexpr NameIndex kNameIndex;

// The catalogue tag that the "<" at `p` opens, one byte at a time, where `available` bytes
// follow the "<".
inline TagName tagAtBytes(const char* p, std::size_t available) {
    std::size_t length = 0;
    const std::size_t limit = std::min<std::size_t>(available, 16);
    while (length < limit && p[1 + length] != ':') {
        ++length;
    }
    if (length == limit || length < kShortestName || length > kLongestName) {
        return {0, 0};
    }
    std::array<char, 16> name{};
    for (std::size_t k = 0; k <= length; ++k) {
        name[k] = upperAscii(p[1 + k]);
    }
    const std::size_t entryNumber = kNameIndex.candidate(firstWord(name.data()));
    if (!std::equal(name.begin(), name.end(), kNameIndex.upper(entryNumber))) {
        return {0, 0};
    }
    return {entryNumber, length};
}

#if ADIF2TROVAK_BYTES16
// The catalogue tag whose name starts at byte `from` (0 to 16) of the sixteen readable bytes at
// `window`: the bytes behind a "<". From 0 when sixteen bytes follow the "<"; near the end of a
// text the window is its last sixteen bytes, and a name cut by the end finds no ":". A name
// is at most twelve characters, so a tag's ":" stands within those sixteen bytes.
[[gnu::always_inline]] inline TagName tagIn(const char* window, std::size_t from) {
    using namespace bytes16;
    const Bytes16 bytes = load(window);
    const std::size_t available = 16 - from;
#if ADIF2TROVAK_SSE2
    const std::uint32_t colons = mask(equal(bytes, splat(':'))) >> from;
    const auto length = static_cast<std::size_t>(std::countr_zero(colons | (1U << available)));
#else
    // Four bits a byte (matchBits); no ":" in the bytes available gives a length beyond them.
    const std::uint64_t colons =
        from < 16 ? matchBits(equal(bytes, splat(':'))) >> (kMatchBits * from) : 0;
    const auto length = static_cast<std::size_t>(std::countr_zero(colons)) / kMatchBits;
#endif
    if (length < kShortestName || length > kLongestName || length >= available) {
        return {0, 0};
    }
    const Bytes16 upper = bytes16::upper(bytes);
    if (from == 0) {
        // The name with its ":", the rest zeros, its first eight bytes as a word: one load of
        // the table names the candidate, and one compare of sixteen bytes with the candidate's
        // key tells whether it is the name.
        static constexpr std::array<char, 32> kLeading = [] {
            std::array<char, 32> leading{};
            std::fill_n(leading.begin(), 16, static_cast<char>(0xFF));
            return leading;
        }();
        const Bytes16 name = both(upper, load(kLeading.data() + 15 - length));
        const std::size_t entryNumber = kNameIndex.candidate(lowWord(name));
        if (!same(name, load(kNameIndex.upper(entryNumber)))) {
            return {0, 0};
        }
        return {entryNumber, length};
    }
    // Near the end: the name's first eight characters moved down to a word, zero beyond the
    // name, and the candidate's name read so that it lines up with the name in the window.
    const std::uint64_t low = lowWord(upper);
    const std::uint64_t high = highWord(upper);
    std::uint64_t first =
        from < 8 ? (low >> (8 * from)) | (high << (64 - 8 * from)) : high >> (8 * (from - 8));
    if (length < 7) {
        first &= (std::uint64_t{1} << (8 * (length + 1))) - 1;
    }
    const std::size_t entryNumber = kNameIndex.candidate(first);
    const std::uint32_t sameBytes =
        mask(equal(upper, load(kNameIndex.upper(entryNumber) - from))) >> from;
    // The name and its ":", which lies within the window (length < available).
    const std::uint32_t name = (2U << length) - 1;
    if ((sameBytes & name) != name) {
        return {0, 0};
    }
    return {entryNumber, length};
}
#endif

// Bit k set: window[k] is "<", for the 64 bytes of `window`. One mask serves every "<" of a
// window, where a search from each "<" to the next would restart for each tag.
inline std::uint64_t openMask(const char* window) {
#if ADIF2TROVAK_BYTES16
    using namespace bytes16;
    const Bytes16 open = splat('<');
    return mask(equal(load(window), open), equal(load(window + 16), open),
                equal(load(window + 32), open), equal(load(window + 48), open));
#else
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < 64; ++k) {
        mask |= static_cast<std::uint64_t>(window[k] == '<') << k;
    }
    return mask;
#endif
}

// Reads the usual form of a found tag, "<NAME:digits>" with one to three digits and the ">"
// within the sixteen bytes behind the "<": sets the tag's declared length and value start.
// Leaves them 0 for any other form. The bytes behind the "<" start at byte `from` of the
// sixteen readable bytes at `window`, as for tagIn. One compare of sixteen bytes finds the
// digits where a loop would test them one by one.
[[gnu::always_inline]] inline void usualForm(const char* window, std::size_t from, FoundTag& tag) {
    const std::size_t first = from + tag.nameLength + 1; // in the window: the first digit
#if ADIF2TROVAK_BYTES16
    using namespace bytes16;
    const Bytes16 bytes = load(window);
#if ADIF2TROVAK_SSE2
    const std::uint32_t digits = mask(inRange(bytes, '0', 10));
    const std::uint32_t closes = mask(equal(bytes, splat('>')));
    // Bits 16 and up of ~digits are set: the count stops at the window's end.
    const auto count = static_cast<std::size_t>(std::countr_zero(~digits >> first));
    if (count - 1 >= 3 || ((closes >> (first + count)) & 1) == 0) {
        return;
    }
#else
    // Four bits a byte (matchBits), none beyond the window's bytes: digits up to its end give
    // a count of 64 bits, more than three digits, and a ">" beyond it is looked for in none.
    const std::uint64_t digits = matchBits(inRange(bytes, '0', 10));
    const std::uint64_t closes = matchBits(equal(bytes, splat('>')));
    const std::uint64_t others = first < 16 ? ~digits >> (kMatchBits * first) : 1;
    const auto count = static_cast<std::size_t>(std::countr_zero(others)) / kMatchBits;
    if (count - 1 >= 3 || first + count >= 16 ||
        ((closes >> (kMatchBits * (first + count))) & 1) == 0) {
        return;
    }
#endif
#else
    std::size_t count = 0;
    while (first + count < 16 && window[first + count] >= '0' && window[first + count] <= '9') {
        ++count;
    }
    if (count - 1 >= 3 || first + count >= 16 || window[first + count] != '>') {
        return;
    }
#endif
    std::size_t length = 0;
    for (std::size_t k = 0; k < count; ++k) {
        length = length * 10 + static_cast<std::size_t>(window[first + k] - '0');
    }
    tag.declaredLength = length;
    tag.valueStart = tag.offset + 1 + (first - from) + count + 1;
}

} // namespace tag_scan

/// Calls `visit(const FoundTag&)` for the first occurrence of each catalogue tag in a record
/// text, in the order found, for the entries in `wanted` (bits 1 << entry number). Returns the
/// entries found, as bits.
template <class Visit>
[[gnu::always_inline]] inline std::uint64_t scanTags(std::string_view text, std::uint64_t wanted,
                                                     Visit&& visit) {
    using namespace tag_scan;
    // Kept in registers until the end: bit n is set for an entry that is not wanted or found
    // already (bit 0, no entry, always).
    std::uint64_t skipped = ~wanted | 1;
    const std::size_t size = text.size();
    // Notes the entry of a tag found and, with a window, reads its usual form; false when the
    // entry is not wanted or found already.
    const auto take = [&](FoundTag& found, TagName tag, const char* window, std::size_t from) {
        found.entryNumber = tag.entryNumber;
        const std::uint64_t bit = std::uint64_t{1} << found.entryNumber;
        if ((skipped & bit) != 0) {
            return false;
        }
        skipped |= bit;
        found.nameLength = tag.length;
        if (window != nullptr) {
            usualForm(window, from, found);
        }
        return true;
    };
#if ADIF2TROVAK_BYTES16
    // A "<" before `bodyEnd` has sixteen bytes behind it; one at or after it is read from the
    // text's last sixteen bytes. Texts shorter than that are read byte by byte.
    const bool windowed = size >= 16;
    const std::size_t bodyEnd = windowed ? size - 16 : 0;
    const char* const last = text.data() + bodyEnd;
    const auto visitOpens = [&](std::size_t base, std::uint64_t opens) {
        for (; opens != 0; opens &= opens - 1) {
            FoundTag found{base + static_cast<std::size_t>(std::countr_zero(opens)), 0, 0, 0, 0};
            const char* const behind = text.data() + found.offset + 1;
            bool wanted = false;
            if (found.offset < bodyEnd) {
                wanted = take(found, tagIn(behind, 0), behind, 0);
            } else if (windowed) {
                const std::size_t from = found.offset + 1 - bodyEnd;
                wanted = take(found, tagIn(last, from), last, from);
            } else {
                wanted = take(found, tagAtBytes(behind - 1, size - found.offset - 1), nullptr, 0);
            }
            if (wanted) {
                visit(static_cast<const FoundTag&>(found));
            }
        }
    };
#else
    const auto visitOpens = [&](std::size_t base, std::uint64_t opens) {
        for (; opens != 0; opens &= opens - 1) {
            FoundTag found{base + static_cast<std::size_t>(std::countr_zero(opens)), 0, 0, 0, 0};
            const char* const behind = text.data() + found.offset + 1;
            const std::size_t available = size - found.offset - 1;
            // With sixteen bytes behind the "<", the usual form can be read from them.
            if (take(found, tagAtBytes(behind - 1, available), available >= 16 ? behind : nullptr,
                     0)) {
                visit(static_cast<const FoundTag&>(found));
            }
        }
    };
#endif
    for (std::size_t base = 0; base < size; base += 64) {
        std::uint64_t opens = 0;
        if (base + 64 <= size) {
            opens = openMask(text.data() + base);
        } else if (size >= 64) {
            // The last bytes: the window that ends with the text, its bits for them moved
            // down. No load reaches beyond the text, and none reads a copy just written, which
            // stalls.
            opens = openMask(text.data() + size - 64) >> (64 - (size - base));
        } else {
            for (std::size_t k = 0; k < size; ++k) {
                opens |= static_cast<std::uint64_t>(text[k] == '<') << k;
            }
        }
        // One call of the visit, so that it is inlined here.
        visitOpens(base, opens);
    }
    return skipped & wanted;
}

} // namespace adif2trovak

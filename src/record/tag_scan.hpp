#pragma once

// Finding what a "<" opens in ADIF text: the record end "<EOR>", the tag of a catalogue entry,
// or nothing. The conversion run finds record ends with it, the tag extraction a record's tags.

#include "record/qso_record.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace adif2trovak {

/// A catalogue tag in a record text: where its "<" stands, from the record's start; its entry;
/// the length of its name.
struct FoundTag {
    std::uint32_t offset;
    std::uint8_t entryNumber;
    std::uint8_t nameLength;
};

class RecordTags;
RecordTags findTags(std::string_view text, std::uint64_t wanted);

/// The tags of one record text: the first occurrence of each wanted catalogue entry, in the
/// order found.
class RecordTags {
public:
    std::span<const FoundTag> found() const { return {m_found.data(), m_count}; }
    /// The entries noted, as bits 1 << entry number.
    std::uint64_t entries() const { return m_seen; }

private:
    friend RecordTags findTags(std::string_view text, std::uint64_t wanted);
    static_assert(kFieldCount < 64, "one bit per entry number");
    std::uint64_t m_seen = 0; // bit n: entry n found
    // Only the first m_count are in use: left unset, so a record's tags cost nothing to start.
    std::array<FoundTag, kFieldCount> m_found;
    std::size_t m_count = 0;
};

/// Where a search stopped: at a "<" (its position) or at the end of the text (kind Nothing,
/// position the text's size).
struct ScanStop {
    enum Kind {
        Nothing,   // no "<EOR>"
        RecordEnd, // "<EOR>" in any letter case
        NeedMore,  // the text ends before it can tell; more text may complete a marker
    };
    Kind kind;
    std::size_t pos;
};

/// The first "<EOR>" (any letter case) of `text` at or after `pos`: kind RecordEnd; or a "<"
/// too near the end of the text to tell (kind NeedMore); or none (kind Nothing). Searches with
/// the widest instructions that the processor has.
ScanStop findRecordEnd(std::string_view text, std::size_t pos);

/// How many places findRecordEnd looks at in one step: one "<" at a time, sixteen (SSE2) or
/// thirty-two (AVX2).
enum class RecordEndSearch { Plain, Sse2, Avx2 };

/// True when the processor (and the build) offer `search`.
bool supportsSearch(RecordEndSearch search);

/// findRecordEnd with the given search, which must be supported; every search finds the same.
ScanStop findRecordEnd(std::string_view text, std::size_t pos, RecordEndSearch search);

/// The first occurrence of each catalogue tag in a whole record text, for the entries in
/// `wanted` (bits 1 << entry number).
RecordTags findTags(std::string_view text, std::uint64_t wanted);

} // namespace adif2trovak

#pragma once

// Finding the catalogue tags of a record text, for the tag extraction.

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

/// The first occurrence of each catalogue tag in a whole record text, for the entries in
/// `wanted` (bits 1 << entry number).
RecordTags findTags(std::string_view text, std::uint64_t wanted);

} // namespace adif2trovak

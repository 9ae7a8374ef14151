#pragma once

// Finding what a "<" opens in ADIF text: the record end "<EOR>", the tag of a catalogue entry,
// or nothing. The conversion run and the tag extraction share it, so a record's tags are
// found in the same pass that finds its end.

#include "record/qso_record.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace adif2trovak {

/// What the "<" at a position of a text opens.
struct Opening {
    enum Kind : std::uint8_t {
        Nothing,   // no marker, no catalogue tag
        RecordEnd, // "<EOR>" in any letter case
        Tag,       // "<NAME:" of catalogue entry `entryNumber`, any letter case
        NeedMore,  // the text ends before it can tell; more text may complete a marker or tag
    };
    Kind kind = Nothing;
    std::uint8_t entryNumber = 0;
    std::uint8_t nameLength = 0;
};

/// What the "<" at `pos` of `text` opens. A catalogue name is letters, digits and "_", so a
/// "<" is told apart as soon as a character that no name holds follows it.
Opening classifyOpening(std::string_view text, std::size_t pos);

/// The first "<NAME:" of each catalogue entry in one record text, as positions from the
/// record's start.
struct TagPositions {
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
    std::array<std::uint32_t, kRecordSlots> first;
    std::array<std::uint8_t, kRecordSlots> nameLength{};

    TagPositions() { first.fill(kAbsent); }
    void clear() { first.fill(kAbsent); }
    /// Notes a tag at `pos`; an earlier occurrence of the same entry wins.
    void note(const Opening& tag, std::size_t pos) {
        if (first[tag.entryNumber] == kAbsent) {
            first[tag.entryNumber] = static_cast<std::uint32_t>(pos);
            nameLength[tag.entryNumber] = tag.nameLength;
        }
    }
};

/// The first occurrence of each catalogue tag in a whole record text.
TagPositions findTags(std::string_view text);

} // namespace adif2trovak

#pragma once

// Cuts the text of an ADIF file behind its header into record texts, as the line reader hands
// the lines out in pieces.

#include "io/line_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adif2trovak {

/// The header scan: reads whole lines until one holds "<EOH>" (in any letter case). Returns the
/// input offset of the text behind the last "<EOH>" of that line, or nothing when the input
/// ends without one. The reader then stands at the start of the line after the header's line.
std::optional<std::uint64_t> scanHeader(LineReader& reader);

/// Record gathering, from the text behind "<EOH>" on. Lines are joined without their ends, and
/// the header's line is joined to the next line as well. Every "<EOR>" (in any letter case)
/// ends one record, whose text reaches at most two characters of its line behind the marker;
/// the text behind those starts the next record. A record whose "<EOR>" never comes is dropped.
///
/// Feed it the pieces of the lines in input order; after each `feed` and after `endInput`, call
/// `next` until it gives nothing:
///
///     splitter.feed(piece.text, piece.endsLine, piece.offset);
///     while (const auto record = splitter.next()) { use(*record); }
class RecordSplitter {
public:
    /// Takes the next piece of a line; `endsLine` is true when its line ends with it, `offset`
    /// is the input offset of its first character. The text is read only until `next` gives
    /// nothing.
    void feed(std::string_view piece, bool endsLine, std::uint64_t offset) {
        m_pieceOffset = offset;
        if (endsLine && !m_onHeaderLine && m_carry.empty()) {
            // The usual line: whole in one piece with no record pending, it is searched where
            // it lies, uncopied.
            scan(piece, false, true);
        } else {
            feedToCarry(piece, endsLine);
        }
    }
    /// The input ends: a record whose "<EOR>" was waiting for the characters behind it ends
    /// with the text there is.
    void endInput();
    /// The input's size in bytes, when it is known: a record that grows to megabytes (or never
    /// ends) then takes room for the rest of the input at once: it is never copied at each
    /// doubling of its room, nor held up to three times over while it grows.
    void setInputEnd(std::uint64_t end) { m_inputEnd = end; }
    /// The next record text complete in what was fed, or nothing once there is none. The text
    /// stays valid until the next call.
    std::optional<std::string_view> next() {
        // Asked once more after each line's records: that answer costs a test.
        if (!m_scanning) {
            return std::nullopt;
        }
        return nextInScan();
    }
    /// Once the input has ended and `next` gave nothing: the input offset of the text that no
    /// "<EOR>" ended, from its first '<' (a tag starts a record; what comes before the first one
    /// is no part of a record) to the end; nothing when there is no such text, or when it is no
    /// record begun but the log's end (only end markers such as "<APP_LoTW_EOF>" and text
    /// outside tags: see RecordTail).
    std::optional<std::uint64_t> unfinishedRecord() const;

private:
    void feedToCarry(std::string_view piece, bool endsLine);
    void scan(std::string_view text, bool inCarry, bool lineDone) {
        m_text = text;
        m_inCarry = inCarry;
        m_lineDone = lineDone;
        m_scanning = true;
        m_recordStart = 0;
        m_pos = m_scanFrom;
    }
    std::optional<std::string_view> nextInScan();
    // Everything found is handed out: keeps the record still being gathered.
    void endScan();
    // Room in the carry for `more` bytes, where it has grown large: see setInputEnd.
    void makeRoomInCarry(std::size_t more);
    // The carry text starts anew: so does the table of its stretches.
    void beginStretches();

    // The carry text: the record being gathered while it spans pieces.
    std::string m_carry;
    std::uint64_t m_inputEnd = 0; // the input's size; 0 when it is not known
    // Where the carry text lies in the input, line ends left out: each stretch of it that
    // follows the input without a gap, as its start and its input offset. A start counts the
    // characters carried since the table was last begun, those cut off the carry's front
    // (m_carryCut) included, so that a cut changes no entry: the stretches before
    // m_firstStretch lie wholly in what was cut, and are dropped in bulk now and then.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_carryOffsets;
    std::size_t m_firstStretch = 0;
    std::uint64_t m_carryCut = 0;
    std::uint64_t m_pieceOffset = 0; // the input offset of the piece being searched
    std::size_t m_scanFrom = 0;      // in the carry text: the next "<EOR>" starts at or after it
    // The rest of the header's line goes on into the next line before any search, so a record
    // on it takes the characters behind its "<EOR>" from that next line.
    bool m_onHeaderLine = true;

    // The scan in progress, between a `feed` and the `next` that gives nothing.
    std::string_view m_text;       // the carry text, or the piece itself when nothing is carried
    bool m_inCarry = false;        // m_text is the carry text
    bool m_lineDone = false;       // no more characters of m_text's line are to come
    bool m_scanning = false;       // a scan is in progress
    std::size_t m_recordStart = 0; // in m_text: where the next record starts
    std::size_t m_pos = 0;         // in m_text: where the search goes on
};

} // namespace adif2trovak

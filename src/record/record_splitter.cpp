#include "record/record_splitter.hpp"

#include "io/text/ascii.hpp"
#include "record/record_end.hpp"
#include "record/record_tail.hpp"
#include "record/work_count.hpp"

#include <algorithm>
#include <new>

namespace adif2trovak {

namespace {
constexpr std::string_view kHeaderEnd = "<EOH>";
constexpr std::string_view kRecordEnd = "<EOR>";
// Behind "<EOR>" a record's text keeps at most this many characters of its line.
constexpr std::size_t kCharsBehindRecordEnd = 2;
// The start of the last "<EOH>" (any letter case) in `text`, or npos. Searched forward from
// one "<" to the next: a log written on one line is all header line, and a search backward
// would look at each of its bytes in turn.
std::size_t lastHeaderEnd(std::string_view text) {
    std::size_t last = std::string_view::npos;
    for (std::size_t at = findNoCase(text, kHeaderEnd); at != std::string_view::npos;
         at = findNoCase(text, kHeaderEnd, at + kHeaderEnd.size())) {
        last = at;
    }
    return last;
}
} // namespace

std::optional<std::uint64_t> scanHeader(LineReader& reader) {
    while (!reader.atEnd()) {
        std::optional<std::uint64_t> behindMarker;
        // The last few characters of the line so far, so a marker split between two pieces
        // of a long line is found too.
        std::string tail;
        LinePiece piece;
        do {
            piece = reader.next();
            countWork(piece.text.size() + kHeaderEnd.size());
            const std::size_t inPiece = lastHeaderEnd(piece.text);
            if (inPiece != std::string_view::npos) {
                behindMarker = piece.offset + inPiece + kHeaderEnd.size();
            } else if (!tail.empty()) {
                std::string seam = tail;
                seam.append(piece.text.substr(0, kHeaderEnd.size() - 1));
                const std::size_t inSeam = rfindNoCase(seam, kHeaderEnd);
                if (inSeam != std::string_view::npos) {
                    behindMarker = piece.offset - tail.size() + inSeam + kHeaderEnd.size();
                }
            }
            tail.append(piece.text.substr(piece.text.size() -
                                          std::min(piece.text.size(), kHeaderEnd.size() - 1)));
            if (tail.size() > kHeaderEnd.size() - 1) {
                tail.erase(0, tail.size() - (kHeaderEnd.size() - 1));
            }
        } while (!piece.endsLine && !reader.atEnd());
        if (behindMarker) {
            return behindMarker;
        }
    }
    return std::nullopt;
}

void RecordSplitter::feedToCarry(std::string_view piece, bool endsLine) {
    // The header's line goes on into the next line; any other line ends with its end.
    const bool lineGoesOn = !endsLine || m_onHeaderLine;
    m_onHeaderLine = m_onHeaderLine && !endsLine;
    if (m_carry.empty()) {
        beginStretches();
    }
    const std::uint64_t carryEnd = m_carryCut + m_carry.size();
    const bool followsCarry =
        m_firstStretch < m_carryOffsets.size() &&
        m_carryOffsets.back().second + (carryEnd - m_carryOffsets.back().first) == m_pieceOffset;
    if (!followsCarry && !piece.empty()) {
        m_carryOffsets.emplace_back(carryEnd, m_pieceOffset);
    }
    // A record pending, a line that goes on or the header's line: the piece is copied first,
    // as what follows it may be read over it.
    if (m_carry.size() + piece.size() > m_carry.capacity()) {
        makeRoomInCarry(piece.size());
    }
    m_carry.append(piece);
    countWork(piece.size() + 1);
    scan(m_carry, true, !lineGoesOn);
}

void RecordSplitter::makeRoomInCarry(std::size_t more) {
    // Below this the carry grows as a string does; a record this long is rare.
    constexpr std::size_t kLargeCarry = std::size_t{4} << 20;
    if (m_carry.size() + more < kLargeCarry || m_inputEnd <= m_pieceOffset) {
        return;
    }
    // The carry can never hold more than the rest of the input, line ends left out. The room
    // is taken from the system as the text fills it: the part never reached costs nothing.
    const std::uint64_t most = m_carry.size() + (m_inputEnd - m_pieceOffset);
    if (most > m_carry.max_size()) {
        return;
    }
    try {
        m_carry.reserve(static_cast<std::size_t>(most));
    } catch (const std::bad_alloc&) {
        // No such room at once: the carry grows step by step.
    }
}

void RecordSplitter::beginStretches() {
    m_carryOffsets.clear();
    m_firstStretch = 0;
    m_carryCut = 0;
}

void RecordSplitter::endInput() {
    scan(m_carry, true, true);
}

std::optional<std::string_view> RecordSplitter::nextInScan() {
    const ScanStop stop = findRecordEnd(m_text, m_pos);
    if (stop.kind != ScanStop::RecordEnd) {
        // No marker, or one that may go on in the text still to come.
        m_pos = stop.pos;
        endScan();
        return std::nullopt;
    }
    const std::size_t open = stop.pos;
    const std::size_t behind = open + kRecordEnd.size();
    if (m_text.size() - behind < kCharsBehindRecordEnd && !m_lineDone) {
        // The characters behind the marker are still to come on this line.
        m_pos = open;
        endScan();
        return std::nullopt;
    }
    const std::size_t end = std::min(m_text.size(), behind + kCharsBehindRecordEnd);
    const std::string_view record(m_text.data() + m_recordStart, end - m_recordStart);
    m_recordStart = behind;
    m_pos = behind;
    if (behind == m_text.size() && !m_inCarry) {
        // The usual line: one record that ends with it. Nothing is left to search or to
        // carry, so the scan ends here instead of in a search of no text.
        m_scanFrom = 0;
        m_scanning = false;
        m_text = {};
    }
    return record;
}

void RecordSplitter::endScan() {
    if (m_inCarry) {
        if (m_recordStart > 0) {
            m_carry.erase(0, m_recordStart);
            countWork(m_carry.size());
            m_carryCut += m_recordStart;
            // The stretches that lay wholly in what was cut go; the one it ended in stays,
            // its start now before the carry's.
            while (m_firstStretch + 1 < m_carryOffsets.size() &&
                   m_carryOffsets[m_firstStretch + 1].first <= m_carryCut) {
                ++m_firstStretch;
                countWork(1);
            }
            if (m_firstStretch > m_carryOffsets.size() / 2) {
                m_carryOffsets.erase(m_carryOffsets.begin(),
                                     m_carryOffsets.begin() +
                                         static_cast<std::ptrdiff_t>(m_firstStretch));
                countWork(m_carryOffsets.size() + m_firstStretch);
                m_firstStretch = 0;
            }
        }
    } else {
        m_carry.assign(m_text.substr(m_recordStart));
        countWork(m_carry.size() + 1);
        beginStretches();
        m_carryOffsets.emplace_back(0, m_pieceOffset + m_recordStart);
    }
    m_scanFrom = m_pos - m_recordStart;
    m_scanning = false;
    m_text = {};
}

std::optional<std::uint64_t> RecordSplitter::unfinishedRecord() const {
    const std::size_t open = m_carry.find('<');
    countWork(open == std::string::npos ? m_carry.size() : open + 1);
    if (open == std::string::npos || m_firstStretch >= m_carryOffsets.size() ||
        !isRecordCutShort(m_carry)) {
        return std::nullopt;
    }
    // The last stretch that starts at or before the '<'.
    const std::uint64_t at = m_carryCut + open;
    const auto first = m_carryOffsets.begin() + static_cast<std::ptrdiff_t>(m_firstStretch);
    const auto stretch = std::prev(
        std::upper_bound(first, m_carryOffsets.end(), at,
                         [](std::uint64_t place, const auto& s) { return place < s.first; }));
    countWork(1);
    return stretch->second + (at - stretch->first);
}

} // namespace adif2trovak

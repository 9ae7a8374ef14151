#include "run/record_splitter.hpp"

#include "record/record_end.hpp"
#include "record/text.hpp"

#include <algorithm>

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
    if (m_onHeaderLine) {
        m_onHeaderLine = !endsLine;
    } else if (m_carry.empty()) {
        // A line that goes on into the next piece (a long one, or one across blocks): its
        // records are cut where they lie, and what is left at the piece's end is carried.
        scan(piece, false, !lineGoesOn);
        return;
    } else if (const std::size_t markerEnd = firstMarkerEnd(piece);
               markerEnd != kNoMarker && markerEnd + kCharsBehindRecordEnd <= piece.size()) {
        // The record pending ends in this piece: only the text it needs joins the carry
        // text, and the records behind it are cut where they lie (a line of many records
        // is copied a record at a time, not a piece at a time).
        m_carry.append(piece.substr(0, markerEnd + kCharsBehindRecordEnd));
        scan(m_carry, true, true);
        m_rest = piece;
        m_restFrom = markerEnd;
        m_restLineDone = !lineGoesOn;
        m_restPending = true;
        return;
    }
    // The header's line, or a record pending that goes on past this piece (or may): the piece
    // joins the carry text, as what follows it may be read over it.
    m_carry.append(piece);
    scan(m_carry, true, !lineGoesOn);
}

std::size_t RecordSplitter::firstMarkerEnd(std::string_view piece) const {
    const ScanStop stop = findRecordEnd(m_carry, m_scanFrom);
    if (stop.kind == ScanStop::RecordEnd) {
        // A whole marker waiting for the characters behind it.
        return stop.pos + kRecordEnd.size() == m_carry.size() ? 0 : kNoMarker;
    }
    if (stop.kind == ScanStop::NeedMore) {
        // The carry text ends in the first characters of "<EOR>": the piece may hold the rest.
        const std::size_t have = m_carry.size() - stop.pos;
        const std::size_t need = kRecordEnd.size() - have;
        if (piece.size() < need) {
            return kNoMarker;
        }
        std::size_t k = 0;
        while (k < need && upperAscii(piece[k]) == kRecordEnd[have + k]) {
            ++k;
        }
        if (k == need) {
            return need;
        }
    }
    const ScanStop inPiece = findRecordEnd(piece, 0);
    return inPiece.kind == ScanStop::RecordEnd ? inPiece.pos + kRecordEnd.size() : kNoMarker;
}

void RecordSplitter::endInput() {
    scan(m_carry, true, true);
}

std::optional<std::string_view> RecordSplitter::nextInScan() {
    if (m_restPending && m_recordStart != 0) {
        // The pending record is handed out: the rest of its piece is searched where it lies.
        m_restPending = false;
        m_carry.clear();
        scan(m_rest, false, m_restLineDone);
        m_recordStart = m_restFrom;
        m_pos = m_restFrom;
    }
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
        m_carry.erase(0, m_recordStart);
    } else {
        m_carry.assign(m_text.substr(m_recordStart));
    }
    m_scanFrom = m_pos - m_recordStart;
    m_scanning = false;
    m_text = {};
}

} // namespace adif2trovak

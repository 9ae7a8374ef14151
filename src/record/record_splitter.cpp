#include "record/record_splitter.hpp"

#include "io/ascii.hpp"
#include "record/record_end.hpp"
#include "record/record_tail.hpp"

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
    m_onHeaderLine = m_onHeaderLine && !endsLine;
    if (m_carry.empty()) {
        m_carryOffsets.clear();
    }
    const bool followsCarry =
        !m_carryOffsets.empty() &&
        m_carryOffsets.back().second + m_carry.size() - m_carryOffsets.back().first ==
            m_pieceOffset;
    if (!followsCarry && !piece.empty()) {
        m_carryOffsets.emplace_back(m_carry.size(), m_pieceOffset);
    }
    // A record pending, a line that goes on or the header's line: the piece is copied first,
    // as what follows it may be read over it.
    m_carry.append(piece);
    scan(m_carry, true, !lineGoesOn);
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
        m_carry.erase(0, m_recordStart);
        // The stretches that lay wholly in what was erased go; the one it ended in starts
        // later by the erased part of it.
        std::size_t kept = 0;
        while (kept + 1 < m_carryOffsets.size() &&
               m_carryOffsets[kept + 1].first <= m_recordStart) {
            ++kept;
        }
        m_carryOffsets.erase(m_carryOffsets.begin(),
                             m_carryOffsets.begin() + static_cast<std::ptrdiff_t>(kept));
        for (auto& [at, offset] : m_carryOffsets) {
            if (at < m_recordStart) {
                offset += m_recordStart - at;
                at = 0;
            } else {
                at -= m_recordStart;
            }
        }
    } else {
        m_carry.assign(m_text.substr(m_recordStart));
        m_carryOffsets.assign(1, {0, m_pieceOffset + m_recordStart});
    }
    m_scanFrom = m_pos - m_recordStart;
    m_scanning = false;
    m_text = {};
}

std::optional<std::uint64_t> RecordSplitter::unfinishedRecord() const {
    const std::size_t open = m_carry.find('<');
    if (open == std::string::npos || m_carryOffsets.empty() || !isRecordCutShort(m_carry)) {
        return std::nullopt;
    }
    auto stretch = m_carryOffsets.begin();
    while (std::next(stretch) != m_carryOffsets.end() && std::next(stretch)->first <= open) {
        ++stretch;
    }
    return stretch->second + (open - stretch->first);
}

} // namespace adif2trovak

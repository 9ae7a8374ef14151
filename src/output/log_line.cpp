#include "output/log_line.hpp"

#include "io/vector/bytes16.hpp"
#include "record/text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace adif2trovak {

namespace {

// The longest line: 73 characters in LOG2 with a single call of 12 or more.
constexpr std::size_t kLongestLine = 73;
// A column is written in one step of sixteen bytes: its value's characters, then spaces up to
// the step's end, which covers the spaces behind the column too.
constexpr std::size_t kStep = 16;

#if ADIF2TROVAK_BYTES16
// Row n of a step's mask and fill: the mask picks the first n bytes (0xFF, then zeros), the
// fill is spaces behind them (zeros, then spaces).
struct alignas(kStep) StepRow {
    std::array<char, kStep> mask;
    std::array<char, kStep> fill;
};
constexpr std::array<StepRow, kStep + 1> kSteps = [] {
    std::array<StepRow, kStep + 1> rows{};
    for (std::size_t n = 0; n <= kStep; ++n) {
        for (std::size_t k = 0; k < kStep; ++k) {
            rows[n].mask[k] = k < n ? static_cast<char>(0xFF) : '\0';
            rows[n].fill[k] = k < n ? '\0' : ' ';
        }
    }
    return rows;
}();
#endif

// Composes a line in a fixed buffer: the line is short and composed once per record.
class LineBuilder {
public:
    explicit LineBuilder(const QsoRecord& record) : m_record(record) {
#if !ADIF2TROVAK_BYTES16
        // Each column then copies only its value's characters.
        m_buffer.fill(' ');
#endif
    }

    // One column followed by `Spaces` spaces. The width fill makes an empty value one space
    // and pads a shorter value with spaces to its entry's catalogue width; the column holds
    // the first `Count` characters of the filled value. The record itself is not changed.
    template <int Entry, std::size_t Count, std::size_t Spaces> void column() {
        static_assert(Count + Spaces <= kStep, "a column and the spaces behind it fit one step");
        const FieldValue& value = m_record.value(Entry);
        // With the entry's width known here, most columns are as wide as `Count` whatever the
        // value, so that the columns behind them lie at fixed places in the line.
        const std::size_t columnWidth = std::min(Count, std::max(value.size(), filledWidth(Entry)));
        // The filled value's characters beyond the value's own are spaces.
        const std::size_t shown = std::min(Count, value.size());
#if ADIF2TROVAK_BYTES16
        // One step, its first `shown` bytes from the value and the rest spaces: no branch on
        // the value's length, which the processor would mispredict. A value's room is
        // readable whole, and the buffer has a step of room behind the longest line.
        static_assert(FieldValue::kRoom >= kStep);
        const StepRow& row = kSteps[shown];
        using namespace bytes16;
        store(m_buffer.data() + m_size,
              either(both(load(value.data()), loadAligned(row.mask.data())),
                     loadAligned(row.fill.data())));
#else
        copyShort(m_buffer.data() + m_size, value.data(), shown, false);
#endif
        m_size += columnWidth + Spaces;
    }
    // The columns of a layout's table, left to right, each composed with its entry and widths
    // known at compile time.
    template <const auto& Columns, std::size_t... Index>
    void columns(std::index_sequence<Index...>) {
        (column<Columns[Index].entry, Columns[Index].count, Columns[Index].spaces>(), ...);
    }
    // Writes the line and the room behind it: a copy of a fixed length is a few wide moves, one
    // of the line's length a call.
    std::size_t writeTo(char* line) const {
        static_assert(kLongestLine <= kLineRoom && kLineRoom <= sizeof m_buffer);
        std::memcpy(line, m_buffer.data(), kLineRoom);
        return m_size;
    }

private:
    const QsoRecord& m_record;
    std::array<char, kLongestLine + kStep> m_buffer;
    std::size_t m_size = 0;
};

} // namespace

const std::uint64_t kLineEntries = entryBits(
    std::array<int, 9>{entry::QsoDate, entry::Band, entry::Mode, entry::RstRcvd, entry::RstSent,
                       entry::QslSent, entry::SoloCall, entry::Call, entry::QslVia});

std::size_t writeLogLine(const QsoRecord& record, Layout layout, char* line) {
    LineBuilder builder(record);
    if (layout == Layout::Log1) {
        builder.columns<kLog1Columns>(std::make_index_sequence<kLog1Columns.size()>());
    } else {
        builder.columns<kLog2Columns>(std::make_index_sequence<kLog2Columns.size()>());
    }
    return builder.writeTo(line);
}

void appendLogLine(const QsoRecord& record, Layout layout, std::string& line) {
    std::array<char, kLineRoom> room;
    line.append(room.data(), writeLogLine(record, layout, room.data()));
}

std::optional<std::string> bucketFileName(char bucket) {
    if (!namesBucketFile(bucket)) {
        return std::nullopt;
    }
    std::string name = systemTextToUtf8(std::string_view(&bucket, 1));
    name += ".txt";
    return name;
}

} // namespace adif2trovak

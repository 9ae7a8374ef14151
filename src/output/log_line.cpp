#include "output/log_line.hpp"

#include "record/text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adif2trovak {

namespace {

// The longest line: 73 characters in LOG2 with a single call of 12 or more.
constexpr std::size_t kLongestLine = 73;
// The widest column: the date and time.
constexpr std::size_t kLongestColumn = 14;

// Composes a line in a fixed buffer: the line is short and composed once per record.
class LineBuilder {
public:
    // The buffer starts as spaces: each column then copies only its value's characters.
    explicit LineBuilder(const QsoRecord& record) : m_record(record) { m_buffer.fill(' '); }

    // One column. The width fill makes an empty value one space and pads a shorter value with
    // spaces to its entry's width; the column holds the first `count` characters of the
    // filled value. The record itself is not changed.
    void column(int entryNumber, std::size_t count) {
        const FieldValue& value = m_record.value(entryNumber);
        const auto width = static_cast<std::size_t>(std::max(m_record.width(entryNumber), 1));
        const std::size_t columnWidth = std::min(count, std::max(value.size(), width));
        const std::size_t shown = std::min(columnWidth, value.size());
#if defined(__SSE2__)
        // One step of sixteen bytes, its first `shown` from the value and the rest spaces: no
        // branch on the value's length, which the processor would mispredict. A value's room
        // is readable whole, and the buffer has a step of room behind the longest line.
        static_assert(kLongestColumn <= 16 && FieldValue::kRoom >= 16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data()));
        const __m128i shownBytes =
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(shown)),
                           _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        const __m128i column = _mm_or_si128(_mm_and_si128(shownBytes, bytes),
                                            _mm_andnot_si128(shownBytes, _mm_set1_epi8(' ')));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_buffer.data() + m_size), column);
#else
        copyShort(m_buffer.data() + m_size, value.data(), shown, false);
#endif
        m_size += columnWidth;
    }
    void spaces(std::size_t count) {
        m_size += count;
    }
    void appendTo(std::string& line) const {
        line.append(m_buffer.data(), m_size);
    }

private:
    const QsoRecord& m_record;
    std::array<char, kLongestLine + 16> m_buffer;
    std::size_t m_size = 0;
};

} // namespace

const std::uint64_t kLineEntries = entryBits(
    std::array<int, 9>{entry::QsoDate, entry::Band, entry::Mode, entry::RstRcvd, entry::RstSent,
                       entry::QslSent, entry::SoloCall, entry::Call, entry::QslVia});

void appendLogLine(const QsoRecord& record, Layout layout, std::string& line) {
    LineBuilder b(record);
    b.column(entry::QsoDate, 14);
    b.spaces(1);
    b.column(entry::Band, 5);
    b.spaces(1);
    b.column(entry::Mode, 5);
    b.spaces(1);
    b.column(entry::RstRcvd, 3);
    b.spaces(1);
    b.column(entry::RstSent, 3);
    b.spaces(1);
    b.column(entry::QslSent, 1);
    b.spaces(2);
    if (layout == Layout::Log1) {
        b.column(entry::SoloCall, 10);
        b.column(entry::Call, 12);
        b.spaces(1);
    } else {
        b.column(entry::Call, 10);
        b.column(entry::SoloCall, 12);
        b.spaces(3);
    }
    b.column(entry::QslVia, 10);
    b.appendTo(line);
}

char bucketCharacter(const QsoRecord& record, Layout layout) {
    const std::string_view call =
        record.value(layout == Layout::Log1 ? entry::SoloCall : entry::Call);
    return call.empty() ? ' ' : call.front();
}

bool namesBucketFile(char bucket) {
    // A table: the question is asked for every record.
    static constexpr std::array<bool, 256> kNamesFile = [] {
        std::array<bool, 256> names{};
        for (int byte = 32; byte < 256; ++byte) {
            names[static_cast<std::size_t>(byte)] =
                byte != 127 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(byte)) ==
                                   std::string_view::npos;
        }
        return names;
    }();
    return kNamesFile[static_cast<unsigned char>(bucket)];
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

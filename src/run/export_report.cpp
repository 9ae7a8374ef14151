/*
 * Tallies rejected records per error code in a fixed array, finding each code's slot by a linear
 * search of kCodes; add and remove throw for an unknown code, while reading one gives 0, and
 * counted lists only the nonzero slots in kCodes order.
 */
#include "run/export_report.hpp"

#include "normalise/normalise.hpp"

#include <stdexcept>

namespace adif2trovak {

// Ties kCodes to the record_error constants, so the tally's codes cannot drift from theirs.
static_assert(RecordErrorTally::kCodes ==
              std::array{record_error::NoCall, record_error::BadDate, record_error::NoTime});

std::size_t RecordErrorTally::position(int code) {
    std::size_t i = 0;
    while (i < kCodes.size() && kCodes[i] != code) {
        ++i;
    }
    // Not found gives kCodes.size(): code 7 gives 3.
    return i;
}

std::int64_t& RecordErrorTally::countOf(int code) {
    const std::size_t i = position(code);
    if (i == kCodes.size()) {
        throw std::invalid_argument("no record error code: " + std::to_string(code));
    }
    return m_counts[i];
}

std::int64_t RecordErrorTally::operator[](int code) const {
    const std::size_t i = position(code);
    return i == kCodes.size() ? 0 : m_counts[i];
}

std::vector<RecordErrorTally::Count> RecordErrorTally::counted() const {
    std::vector<Count> counts;
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if (m_counts[i] != 0) {
            counts.push_back({kCodes[i], m_counts[i]});
        }
    }
    return counts;
}

} // namespace adif2trovak

#pragma once

// The work of the scans that every input byte passes through (the header scan, the record
// splitter, the record-end search), counted in a build made to show it bounded per input byte:
// bytes examined or moved, and entries of bookkeeping tables visited. In every other build the
// counting is nothing at all.

#include <cstddef>
#include <cstdint>

namespace adif2trovak {

#ifdef ADIF2TROVAK_COUNT_WORK
/// The steps counted on this thread so far.
inline thread_local std::uint64_t workSteps = 0;
inline void countWork(std::size_t steps) {
    workSteps += steps;
}
#else
inline void countWork(std::size_t) {}
#endif

} // namespace adif2trovak

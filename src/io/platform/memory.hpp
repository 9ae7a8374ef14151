#pragma once

// Memory for the large buffers of a run, which are written whole soon after they are taken.

#include <cstddef>
#include <memory>

namespace adif2trovak {

/// The size of a huge page, where the system has them: a buffer of this size or a multiple of
/// it is best placed in huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// Memory for `bytes` that will soon be written whole. A size of at least kHugePageBytes is
/// asked for in huge pages where the system offers them (Linux), so that its first writes take
/// one page fault for every 2 MB instead of one for every 4 KB: on a virtual machine a page
/// fault costs several microseconds, and the faults of a few megabytes cost more than the
/// conversion of the first thousands of records. Otherwise it is plain memory. Throws
/// std::bad_alloc when there is none.
std::shared_ptr<char[]> allocateBuffer(std::size_t bytes);

} // namespace adif2trovak

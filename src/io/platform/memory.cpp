#include "io/platform/memory.hpp"

#include <cstdint>
#include <limits>
#include <new>
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#define ADIF2TROVAK_HUGE_PAGES 1
#else
// The address sanitizer watches the bounds of plain memory only: its builds keep to that.
#define ADIF2TROVAK_HUGE_PAGES 0
#endif

namespace adif2trovak {

std::shared_ptr<char[]> allocateBuffer(std::size_t bytes) {
#if ADIF2TROVAK_HUGE_PAGES
    if (bytes >= kHugePageBytes) {
        // Sizes near the top of std::size_t (32 bits on some machines) cannot be rounded up.
        if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePageBytes) {
            throw std::bad_alloc();
        }
        // A huge page must start on a boundary of its size: map one page more than asked for
        // and give back the unaligned head and the tail.
        const std::size_t size = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void* const mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        if (aligned != start) {
            munmap(mapped, aligned - start);
        }
        munmap(reinterpret_cast<void*>(aligned + size), start + kHugePageBytes - aligned);
        auto* const buffer = reinterpret_cast<char*>(aligned);
        // Advice only: without huge pages the memory is plain pages.
        madvise(buffer, size, MADV_HUGEPAGE);
        return std::shared_ptr<char[]>(buffer, [size](char* p) { munmap(p, size); });
    }
#endif
    return std::shared_ptr<char[]>(new char[bytes]);
}

} // namespace adif2trovak

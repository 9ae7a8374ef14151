/*
 * Lays out an arena: each reservation is aligned and appended behind the last, then one block of
 * at least a huge page is taken.
 */
#include "run/batch_arena.hpp"

#include "io/platform/memory.hpp"

#include <algorithm>
#include <utility>

namespace adif2trovak {

std::size_t BatchArena::reserveBytes(std::size_t bytes, std::size_t alignment) {
    // Rounds the end up to the alignment: size 10, alignment 8 gives (10+7)/8*8 = 16.
    m_size = (m_size + alignment - 1) / alignment * alignment;
    return std::exchange(m_size, m_size + bytes);
}

void BatchArena::allocate() {
    m_block = allocateBuffer(std::max(m_size, kHugePageBytes));
}

} // namespace adif2trovak

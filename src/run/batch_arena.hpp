#pragma once

// The room of the fixed-size tables and texts of a pipeline's batches, taken in one
// allocation.

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

namespace adif2trovak {

/// One block of memory for many tables, laid out first and taken once. Every table is reserved
/// (with its entry count, so its place is aligned for its entries), then the block is taken,
/// then each table's room is handed out. The room of tables that are written whole soon after
/// they are taken costs one page fault where the block fits a huge page, instead of one for
/// every 4 KB of it.
///
///     BatchArena arena;
///     const auto places = arena.reserve<Entry>(count);
///     arena.allocate();
///     std::span<Entry> room = arena.room(places);
class BatchArena {
public:
    /// Where `count` entries of T lie in the block.
    template <typename T> struct Place {
        std::size_t offset;
        std::size_t count;
    };

    /// Reserves room for `count` entries of T behind what was reserved before. Only before
    /// allocate.
    template <typename T> Place<T> reserve(std::size_t count) {
        return {reserveBytes(count * sizeof(T), alignof(T)), count};
    }

    /// Takes the block for everything reserved, at least a huge page's worth (the memory of
    /// allocateBuffer). Throws std::bad_alloc when there is none.
    void allocate();

    /// The room reserved at `place`, its entries made (T is trivially destructible: they are
    /// never destroyed). Only after allocate.
    template <typename T> std::span<T> room(Place<T> place) const {
        static_assert(std::is_trivially_destructible_v<T>);
        T* const first = reinterpret_cast<T*>(m_block.get() + place.offset);
        std::uninitialized_default_construct_n(first, place.count);
        return {first, place.count};
    }

private:
    // The offset of `bytes` aligned to `alignment` behind what was reserved before.
    std::size_t reserveBytes(std::size_t bytes, std::size_t alignment);

    std::size_t m_size = 0; // reserved so far
    std::shared_ptr<char[]> m_block;
};

/// Entries in room that an arena gave: at most as many as there is room for, which the user of
/// the table makes sure of. Cleared without giving back its room.
template <typename T> class FixedTable {
public:
    void place(std::span<T> room) { m_room = room; }
    void push_back(const T& entry) { m_room[m_size++] = entry; }
    T& back() { return m_room[m_size - 1]; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    const T* begin() const { return m_room.data(); }
    const T* end() const { return m_room.data() + m_size; }
    std::span<const T> entries() const { return {begin(), m_size}; }

private:
    std::span<T> m_room;
    std::size_t m_size = 0;
};

} // namespace adif2trovak

#pragma once

// The vector code of FieldValue: its moves in steps of sixteen bytes and its search, inline
// for the conversion's hot paths. Included by the .cpp files that move or search values; the
// headers that the front ends include see only the declarations in field_value.hpp.

#include "io/vector/bytes16.hpp"
#include "record/field_value.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace adif2trovak {

#if ADIF2TROVAK_BYTES16
namespace field_value {
// The bytes that upper-casing subtracts from a-z: none for a value that keeps its case (the
// first sixteen), 0x20 for one that is upper-cased (the next sixteen).
alignas(16) inline constexpr std::array<char, 32> kCaseBits = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
} // namespace field_value
#endif

inline void FieldValue::assignWithin(std::string_view text, const char* readableEnd, bool upper) {
    if (text.empty()) {
        // An empty view may point nowhere.
        m_size = 0;
    } else if (text.size() <= kRoom &&
               roundedToStep(text.size()) <= static_cast<std::size_t>(readableEnd - text.data())) {
        moveInSteps(text.data(), text.size(), upper);
        m_size = static_cast<std::uint8_t>(text.size());
    } else {
        copyIn(text, upper);
    }
}

inline void FieldValue::assignStep(const char* from, std::size_t count, bool upper) {
    moveStep(from, upper);
    m_size = static_cast<std::uint8_t>(count);
}

inline void FieldValue::assign(const FieldValue& other, std::size_t pos, std::size_t count) {
    const std::string_view part = other.view().substr(pos, count);
    if (&other != this && pos + roundedToStep(part.size()) <= kRoom) {
        moveInSteps(other.m_text.data() + pos, part.size(), false);
        m_size = static_cast<std::uint8_t>(part.size());
    } else {
        copyIn(part, false);
    }
}

inline void FieldValue::assign(const FieldValue& other) {
    if (&other != this) {
        // The other value's room is readable whole.
        moveInSteps(other.m_text.data(), other.m_size, false);
        m_size = other.m_size;
    }
}

// A value of up to sixteen bytes, nearly every one, takes one step with no branch on its
// length, where a copy of its bytes alone branches on the length, which the processor
// mispredicts.
inline void FieldValue::moveInSteps(const char* from, std::size_t n, bool upper) {
#if ADIF2TROVAK_BYTES16
    std::size_t at = 0;
    do {
        bytes16::Bytes16 bytes = bytes16::load(from + at);
        if (upper) {
            bytes = bytes16::upper(bytes);
        }
        bytes16::store(m_text.data() + at, bytes);
        at += kStep;
    } while (at < n);
#else
    copyShort(m_text.data(), from, n, upper);
#endif
}

// Whether a value is upper-cased changes from one entry to the next: a mask, not a branch,
// makes the choice.
inline void FieldValue::moveStep(const char* from, bool upper) {
#if ADIF2TROVAK_BYTES16
    const bytes16::Bytes16 caseBits =
        bytes16::loadAligned(field_value::kCaseBits.data() + 16 * static_cast<int>(upper));
    bytes16::storeAligned(m_text.data(), bytes16::upperWhere(bytes16::load(from), caseBits));
#else
    copyShort(m_text.data(), from, kStep, upper);
#endif
}

inline std::size_t FieldValue::find(char c, std::size_t from) const {
#if ADIF2TROVAK_BYTES16
    const bytes16::Bytes16 wanted = bytes16::splat(c);
    for (std::size_t step = from / kStep * kStep; step < m_size; step += kStep) {
        std::uint32_t hits =
            bytes16::mask(bytes16::equal(bytes16::loadAligned(m_text.data() + step), wanted));
        if (step < from) {
            hits &= ~std::uint32_t{0} << (from - step);
        }
        if (hits != 0) {
            // A hit behind the value is no hit, and no later one is either.
            const std::size_t at = step + static_cast<std::size_t>(std::countr_zero(hits));
            return at < m_size ? at : std::string_view::npos;
        }
    }
    return std::string_view::npos;
#else
    return view().find(c, from);
#endif
}

} // namespace adif2trovak

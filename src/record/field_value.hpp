#pragma once

// One value of the QSO record, held in the record itself.

#include "io/vector/bytes16.hpp"
#include "record/text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

/// A value of the QSO record: 8-bit text of at most kRoom bytes, stored in place. No entry of
/// the catalogue is wider than 80 characters, so every value the conversion makes fits; a
/// longer text is refused with std::length_error rather than cut.
class FieldValue {
public:
    static constexpr std::size_t kRoom = 112;

    FieldValue() = default;
    FieldValue(std::string_view text) { assign(text); }
    FieldValue& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    /// Replaces the value with `text`, which may be part of this value.
    void assign(std::string_view text) { copyIn(text, false); }
    /// Replaces the value with `text`, a-z upper-cased to A-Z.
    void assignUpper(std::string_view text) { copyIn(text, true); }
    /// Replaces the value with `text`, a-z upper-cased to A-Z when `upper` is true. `text` is
    /// part of a larger text, readable up to `readableEnd`, that is no part of this value: the
    /// value is then moved in steps of sixteen bytes that may read beyond it.
    void assignWithin(std::string_view text, const char* readableEnd, bool upper) {
        if (text.empty()) {
            // An empty view may point nowhere.
            m_size = 0;
        } else if (text.size() <= kRoom &&
                   roundedToStep(text.size()) <=
                       static_cast<std::size_t>(readableEnd - text.data())) {
            moveInSteps(text.data(), text.size(), upper);
            m_size = static_cast<std::uint8_t>(text.size());
        } else {
            copyIn(text, upper);
        }
    }
    /// Replaces the value with the `count` characters at `from`, at most sixteen, of which
    /// sixteen bytes are readable: one step with no branch on the count.
    void assignStep(const char* from, std::size_t count, bool upper) {
        moveStep(from, upper);
        m_size = static_cast<std::uint8_t>(count);
    }
    /// Replaces the value with `count` characters of another value from `pos` (fewer where
    /// it ends), which must be at most its size.
    void assign(const FieldValue& other, std::size_t pos, std::size_t count) {
        const std::string_view part = other.view().substr(pos, count);
        if (&other != this && pos + roundedToStep(part.size()) <= kRoom) {
            moveInSteps(other.m_text.data() + pos, part.size(), false);
            m_size = static_cast<std::uint8_t>(part.size());
        } else {
            copyIn(part, false);
        }
    }
    /// Replaces the value with another value.
    void assign(const FieldValue& other) {
        if (&other != this) {
            // The other value's room is readable whole.
            moveInSteps(other.m_text.data(), other.m_size, false);
            m_size = other.m_size;
        }
    }
    void clear() { m_size = 0; }
    /// Cuts the value to `count` characters; a count beyond its size leaves it as it is.
    void shorten(std::size_t count) {
        if (count < m_size) {
            m_size = static_cast<std::uint8_t>(count);
        }
    }
    /// Removes up to `count` characters from `pos`, which must be at most the size.
    void erase(std::size_t pos, std::size_t count);
    /// Upper-cases a-z to A-Z in place.
    void upperInPlace() { copyShort(m_text.data(), m_text.data(), m_size, true); }
    /// Removes the space characters at both ends.
    void trimInPlace() {
        if (m_size != 0 && (m_text[0] == ' ' || m_text[m_size - 1u] == ' ')) {
            trimSpacesHere();
        }
    }

    /// Position of the first `c` at or after `from`, or std::string_view::npos. The room is
    /// searched sixteen bytes a step: a library search would cost a call for a few bytes.
    std::size_t find(char c, std::size_t from = 0) const;

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    const char* data() const { return m_text.data(); }
    char operator[](std::size_t i) const { return m_text[i]; }
    char front() const { return m_text[0]; }
    char back() const { return m_text[m_size - 1u]; }
    std::string_view view() const { return {m_text.data(), m_size}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const FieldValue& value, std::string_view text) {
        return value.view() == text;
    }
    friend bool operator==(const FieldValue& a, const FieldValue& b) {
        return a.view() == b.view();
    }

private:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t roundedToStep(std::size_t n) {
        // A move takes at least one step.
        return n == 0 ? kStep : (n + kStep - 1) / kStep * kStep;
    }
    static_assert(kRoom % kStep == 0, "a value's room is a whole number of steps");

    // Moves `n` bytes (at most kRoom) from `from` to the start of the room, upper-casing a-z
    // when `upper` is true, in steps of sixteen bytes: the whole steps must be readable at
    // `from`, which is the start of the room or outside it. A value of up to sixteen bytes,
    // nearly every one, takes one step with no branch on its length, where a copy of its
    // bytes alone branches on the length, which the processor mispredicts.
    void moveInSteps(const char* from, std::size_t n, bool upper) {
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
    // Moves sixteen bytes from `from` to the start of the room, upper-casing a-z when `upper`
    // is true. Whether a value is upper-cased changes from one entry to the next: a mask, not
    // a branch, makes the choice.
    void moveStep(const char* from, bool upper) {
#if ADIF2TROVAK_BYTES16
        const bytes16::Bytes16 caseBits =
            bytes16::loadAligned(field_value::kCaseBits.data() + 16 * static_cast<int>(upper));
        bytes16::storeAligned(m_text.data(), bytes16::upperWhere(bytes16::load(from), caseBits));
#else
        copyShort(m_text.data(), from, kStep, upper);
#endif
    }
    void trimSpacesHere();
    void copyIn(std::string_view text, bool upper) {
        if (text.size() > kRoom) {
            throw std::length_error("a record value is longer than any entry allows");
        }
        if (text.data() >= m_text.data() && text.data() < m_text.data() + kRoom) {
            // Part of this value: moved within it, first byte first.
            std::memmove(m_text.data(), text.data(), text.size());
            if (upper) {
                copyShort(m_text.data(), m_text.data(), text.size(), true);
            }
        } else {
            copyShort(m_text.data(), text.data(), text.size(), upper);
        }
        m_size = static_cast<std::uint8_t>(text.size());
    }

    // The room first and on a step boundary, the size behind it: a value takes a whole number
    // of steps, so that the values of a record are found by a shift and moved by aligned steps.
    alignas(kStep) std::array<char, kRoom> m_text{};
    std::uint8_t m_size = 0;
};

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

#pragma once

// One value of the QSO record, held in the record itself. The moves in steps of sixteen bytes
// and the search are vector code, defined in record/field_value_moves.hpp: the .cpp files that
// move values include it, and the headers that the front ends include hold no intrinsics.

#include "record/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace adif2trovak {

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
    // The assignments below move in steps of sixteen bytes; they, and find, are defined in
    // record/field_value_moves.hpp.

    /// Replaces the value with `text`, a-z upper-cased to A-Z when `upper` is true. `text` is
    /// part of a larger text, readable up to `readableEnd`, that is no part of this value: the
    /// value is then moved in steps of sixteen bytes that may read beyond it.
    inline void assignWithin(std::string_view text, const char* readableEnd, bool upper);
    /// Replaces the value with the `count` characters at `from`, at most sixteen, of which
    /// sixteen bytes are readable: one step with no branch on the count.
    inline void assignStep(const char* from, std::size_t count, bool upper);
    /// Replaces the value with `count` characters of another value from `pos` (fewer where
    /// it ends), which must be at most its size.
    inline void assign(const FieldValue& other, std::size_t pos, std::size_t count);
    /// Replaces the value with another value.
    inline void assign(const FieldValue& other);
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
    inline std::size_t find(char c, std::size_t from = 0) const;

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
    // `from`, which is the start of the room or outside it.
    inline void moveInSteps(const char* from, std::size_t n, bool upper);
    // Moves sixteen bytes from `from` to the start of the room, upper-casing a-z when `upper`
    // is true.
    inline void moveStep(const char* from, bool upper);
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

} // namespace adif2trovak

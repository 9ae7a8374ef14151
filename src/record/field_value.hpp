#pragma once

// One value of the QSO record, held in the record itself.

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
    static constexpr std::size_t kRoom = 96;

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

    std::uint8_t m_size = 0;
    std::array<char, kRoom> m_text{};
};

} // namespace adif2trovak

/*
 * Out-of-line FieldValue edits that shift bytes within the value's own room.
 */
#include "record/field_value.hpp"

#include <algorithm>

namespace adif2trovak {

void FieldValue::erase(std::size_t pos, std::size_t count) {
    // Clamped count: on a value of size 5, erase(2, 99) removes 3.
    count = std::min(count, m_size - pos);
    std::memmove(m_text.data() + pos, m_text.data() + pos + count, m_size - pos - count);
    m_size = static_cast<std::uint8_t>(m_size - count);
}

void FieldValue::trimSpacesHere() {
    assign(trimSpaces(view()));
}

} // namespace adif2trovak

/*
 * Runs a small state machine over the text behind the last record end, one byte at a time, keeping
 * its state between pieces so that a tag split across two pieces is read as one. Once it reaches
 * Cut no later byte can change the answer, so feeding stops. isRecordCutShort runs one fresh
 * machine over a whole text.
 */
#include "record/record_tail.hpp"

#include "record/work_count.hpp"

#include <cstring>

namespace adif2trovak {

void RecordTail::feed(std::string_view text) {
    // Each byte is looked at once at most.
    countWork(text.size() + 1);
    for (std::size_t at = 0; at < text.size() && m_state != State::Cut; ++at) {
        const char c = text[at];
        switch (m_state) {
        case State::Outside: {
            // Text between tags is passed over to the next '<'.
            const void* open = std::memchr(text.data() + at, '<', text.size() - at);
            if (open == nullptr) {
                return;
            }
            // The loop's ++at then steps past the '<', so Name starts at the name's first
            // character.
            at = static_cast<std::size_t>(static_cast<const char*>(open) - text.data());
            m_state = State::Name;
            m_partSeen = false;
            break;
        }
        case State::Name:
            if (c == '>' || c == ':') {
                // For example "<>" or "<:" has an empty name and counts as cut, "<EOF>" returns to
                // Outside, and "<CALL:" goes on to its length.
                m_state = !m_partSeen ? State::Cut : c == '>' ? State::Outside : State::Length;
                m_partSeen = false;
            } else if (c == '<') {
                m_state = State::Cut;
            } else {
                m_partSeen = true;
            }
            break;
        case State::Length:
            // Only zeros keep a length empty, so "<X:0>" and "<X:00:S>" end cleanly, while "<X:>"
            // and "<X:6>" count as cut.
            if (c == '0') {
                m_partSeen = true;
            } else if ((c == '>' || c == ':') && m_partSeen) {
                m_state = c == '>' ? State::Outside : State::Type;
            } else {
                // A length of more than 0 holds a value: a record's field.
                m_state = State::Cut;
            }
            break;
        case State::Type:
            if (c == '>') {
                m_state = State::Outside;
            } else if (c == '<' || c == ':') {
                m_state = State::Cut;
            }
            break;
        case State::Cut:
            break;
        }
    }
}

bool isRecordCutShort(std::string_view tail) {
    // A new machine starts Outside, so an empty tail is never cut short.
    RecordTail check;
    check.feed(tail);
    return check.cutShort();
}

} // namespace adif2trovak

#pragma once

// The text behind a log's last "<EOR>": the end of a log, or a record that its writer never
// finished.

#include <string_view>

namespace adif2trovak {

/// Reads the text behind a log's last "<EOR>" (or, in a log without one, behind "<EOH>") and
/// tells whether it holds a record cut short. It does not when it holds only text outside tags
/// (line ends, blanks, words) and whole tags without a length or of length 0: end markers
/// such as "<APP_LoTW_EOF>" or "<EOF>", in any letter case. A tag with a length of more than
/// 0 ("<CALL:6>QQ"), or one that the text ends inside ("<CA"), is a record begun. Malformed
/// tags ("<>", "<X:Y>", a '<' inside a tag) count as a record begun too.
///
/// The text may be given in pieces, in order; each byte costs a bounded amount of work, and
/// nothing of it is kept.
class RecordTail {
public:
    /// Takes the next piece of the text.
    void feed(std::string_view text);
    /// Whether the text fed so far, if it ends there, holds a record cut short.
    bool cutShort() const { return m_state != State::Outside; }
    /// True once the text fed holds a record begun, whatever follows it: reading on is no use.
    bool settled() const { return m_state == State::Cut; }

private:
    enum class State {
        Outside, // between tags
        Name,    // in a tag's name
        Length,  // in the length behind the name's ':'
        Type,    // in the data type behind the length's ':'
        Cut,     // a record begun
    };
    State m_state = State::Outside;
    bool m_partSeen = false; // the name or length being read has a character yet
};

/// Whether `tail`, the whole text behind a log's last "<EOR>", holds a record cut short (see
/// RecordTail).
bool isRecordCutShort(std::string_view tail);

} // namespace adif2trovak

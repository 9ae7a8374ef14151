#pragma once

// Whether a log that another program may still be writing ends after a whole record: a look at
// its end before it is read as a whole.

#include "io/platform/file_system.hpp"

#include <atomic>
#include <filesystem>

namespace adif2trovak {

/// What a look at the log found, before it is exported.
struct LogLook {
    enum class State {
        Whole,      // it ends after a whole record (or after its header): it may be exported
        Unfinished, // it ends inside a record or a header: a writer is still at it
        Changing,   // its size or time of writing changed while it was looked at
        Unreadable, // it cannot be opened (errorNumber says why)
    };
    State state = State::Unreadable;
    int errorNumber = 0;
};

/// Looks at the log at `path`: reads it backwards from its end until the last of its markers
/// "<EOR>" and "<EOH>" (in any letter case; only its last few kilobytes, for a log of whole
/// records), then the text behind it, and compares its size and time of writing before and
/// after. The log ends inside a record when that text holds a record cut short (RecordTail:
/// line ends, words and end markers such as "<APP_LoTW_EOF>" do not), or when it holds
/// neither marker (its header is not whole yet). Reads through `fileSystem`. Once
/// `stopRequest` (when given) holds a signal, it stops at its next block: Changing.
LogLook lookAtLog(FileSystem& fileSystem, const std::filesystem::path& path,
                  const std::atomic<int>* stopRequest = nullptr);

} // namespace adif2trovak

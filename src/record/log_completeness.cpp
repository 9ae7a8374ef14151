#include "record/log_completeness.hpp"

#include "io/platform/stop_signals.hpp"
#include "io/text/ascii.hpp"
#include "record/record_tail.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

namespace {

// The position of the last "<EOR>" or "<EOH>" in `text`, in any letter case; npos when none.
std::size_t lastMarker(std::string_view text) {
    for (std::size_t at = text.size(); at >= 5; --at) {
        if (text[at - 5] != '<') {
            continue;
        }
        const std::string_view candidate = text.substr(at - 5, 5);
        if (equalsNoCase(candidate, "<EOR>") || equalsNoCase(candidate, "<EOH>")) {
            return at - 5;
        }
    }
    return std::string_view::npos;
}

// Fills `bytes` from the input's position; false when the input ends or fails first.
bool readFully(InputFile& input, std::string& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::ptrdiff_t got = input.read(bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

LogLook lookAtLog(FileSystem& fileSystem, const std::filesystem::path& path,
                  const std::atomic<int>* stopRequest) {
    std::error_code error;
    const auto writtenBefore = std::filesystem::last_write_time(path, error);
    errno = 0;
    const auto input = fileSystem.openRead(path);
    if (!input) {
        return {LogLook::State::Unreadable, errno};
    }
    const std::uint64_t size = input->size();
    // Back from the end, a block at a time, to the last marker: a log of whole records has it
    // in its last block. Each block is searched with the first bytes of the one after it, so
    // that a marker across their border is found.
    constexpr std::uint64_t kBlockBytes = 64 * 1024;
    std::string block;
    std::string after;
    std::optional<std::uint64_t> marker;
    for (std::uint64_t end = size; !marker && end > 0;) {
        const std::uint64_t start = end > kBlockBytes ? end - kBlockBytes : 0;
        block.resize(static_cast<std::size_t>(end - start));
        // A file of gigabytes without a marker (no log at all) is read back to its start.
        if (stopAsked(stopRequest) || !input->seek(start) || !readFully(*input, block)) {
            // Cut short while it was read.
            return {LogLook::State::Changing, 0};
        }
        block.append(after);
        if (const std::size_t at = lastMarker(block); at != std::string_view::npos) {
            marker = start + at;
        }
        after = block.substr(0, 4);
        end = start;
    }
    // No marker: not even the header is whole yet. Behind the last one, forward again to the
    // end or to the first sign of a record begun: a log may end with an end marker of its own
    // ("<APP_LoTW_EOF>").
    bool cutShort = true;
    if (marker) {
        RecordTail tail;
        for (std::uint64_t at = *marker + 5; at < size && !tail.settled(); at += block.size()) {
            block.resize(static_cast<std::size_t>(std::min(kBlockBytes, size - at)));
            if (stopAsked(stopRequest) || !input->seek(at) || !readFully(*input, block)) {
                return {LogLook::State::Changing, 0};
            }
            tail.feed(block);
        }
        cutShort = tail.cutShort();
    }
    const auto sizeAfter = std::filesystem::file_size(path, error);
    const auto writtenAfter = std::filesystem::last_write_time(path, error);
    if (error || sizeAfter != size || writtenAfter != writtenBefore) {
        return {LogLook::State::Changing, 0};
    }
    return {cutShort ? LogLook::State::Unfinished : LogLook::State::Whole, 0};
}

} // namespace adif2trovak

/*
 * Copies a log that comes as a stream into a temporary file, so that it can be read like a log on
 * disk. spool opens the named file, or takes the given standard-input stream for "-", has create
 * make the temporary file, then copies blocks of up to 1 MiB until the input ends, a read fails or
 * a stop signal has been caught. create records m_path as soon as the file exists, so the
 * destructor removes it even after a failed copy. On POSIX systems standard input is read through
 * poll and read on its descriptor, waiting also on the stop signals' wake descriptor, so a signal
 * ends a read that would otherwise wait.
 */
#include "cli/spooled_input.hpp"

#include "cli/destinations.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <random>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace adif2trovak {

namespace {

// Reads the next piece of `stream` into `buffer`: its count, 0 at the end, or nothing when the
// stream failed (errno telling why).
std::optional<std::size_t> readStream(std::istream& stream, char* buffer, std::size_t size) {
    // A stream that already failed or reached its end counts as ended and gives 0.
    if (!stream) {
        return 0;
    }
    errno = 0;
    stream.read(buffer, static_cast<std::streamsize>(size));
    // A short last block sets both eofbit and failbit, which is a normal end: with 300 bytes left
    // and 1 MiB asked, 300 is returned and the next call returns 0.
    if (stream.bad() || (stream.fail() && !stream.eof())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(stream.gcount());
}

#ifndef _WIN32
// The same from the open descriptor `fd`, each piece as it comes; 0 as soon as the descriptor
// `wake` (when not -1) can be read: a stop signal came.
std::optional<std::size_t> readDescriptor(int fd, int wake, char* buffer, std::size_t size) {
    for (;;) {
        // The entries are rebuilt, with revents 0, on each turn. When `wake` is -1, only the first
        // entry is passed to poll, and the wait has no timeout.
        std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
        // After an EINTR the revents stay 0, so the loop waits again.
        if (::poll(waits.data(), wake >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
            return std::nullopt;
        }
        // The wake descriptor is tested first, so a stop wins even when data is also ready.
        if (wake >= 0 && waits[1].revents != 0) {
            return 0;
        }
        if (waits[0].revents == 0) {
            continue;
        }
        // POLLHUP and POLLERR also reach here; read then gives 0 at the end of input or fails with
        // errno set.
        const ssize_t count = ::read(fd, buffer, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        // EAGAIN covers a standard input in non-blocking mode: the loop polls again.
        if (errno != EINTR && errno != EAGAIN) {
            return std::nullopt;
        }
    }
}
#endif

} // namespace

SpooledInput::~SpooledInput() {
    if (!m_path.empty()) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove(m_path, error);
    }
}

std::optional<FailureCause> SpooledInput::spool(const std::filesystem::path& file, std::istream* in,
                                                const StopSignals& stopSignals) {
    std::ifstream opened;
    std::istream* stream = in;
    if (!isStandardInput(file)) {
        errno = 0;
        opened.open(file, std::ios::binary);
        if (!opened) {
            return FailureCause{FailureKind::InputNotOpened, "cannot open the ADIF file", file,
                                errno};
        }
        stream = &opened;
    } else if (in == nullptr) {
        return FailureCause{FailureKind::InputNotRead, "no standard input to read", {}, 0};
    }
    const auto read = [&](char* buffer, std::size_t size) -> std::optional<std::size_t> {
#ifndef _WIN32
        // Only std::cin is read through its descriptor; any other stream is read a block at a
        // time, so a stop is seen only between blocks.
        if (stream == &std::cin) {
            return readDescriptor(STDIN_FILENO, stopSignals.wakeDescriptor(), buffer, size);
        }
#endif
        return readStream(*stream, buffer, size);
    };
    errno = 0;
    std::unique_ptr<OutputFile> copy = create();
    if (!copy) {
        return FailureCause{FailureKind::InputNotRead, "cannot create a temporary file for", file,
                            errno};
    }
    std::vector<char> buffer(1 << 20);
    // A caught stop leaves the loop with what has been copied so far, and the copy is closed and
    // reported as no failure.
    while (stopSignals.caught() == 0) {
        const std::optional<std::size_t> count = read(buffer.data(), buffer.size());
        if (!count) {
            return FailureCause{FailureKind::InputNotRead, "cannot read the ADIF file", file,
                                errno};
        }
        if (*count == 0) {
            break;
        }
        errno = 0;
        // A short write counts as a failure and names the temporary file, not the input.
        if (copy->write(buffer.data(), *count) != *count) {
            return FailureCause{FailureKind::InputNotRead, "cannot copy into the temporary file",
                                m_path, errno};
        }
    }
    errno = 0;
    // A failed close is reported like a failed write.
    if (!copy->close()) {
        return FailureCause{FailureKind::InputNotRead, "cannot copy into the temporary file",
                            m_path, errno};
    }
    return std::nullopt;
}

std::unique_ptr<OutputFile> SpooledInput::create() {
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    if (error) {
        // errno carries the reason to the FailureCause that spool builds.
        errno = error.value();
        return nullptr;
    }
    std::random_device random;
    // Up to 16 random names are tried; only errno EEXIST after createFile (a name already taken)
    // leads to another try, any other failure returns at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto path = folder / (".adif2trovak-input-" + std::to_string(random()));
        if (auto file = m_fileSystem.createFile(path)) {
            // m_path is set before anything else can fail, so the destructor removes the file; the
            // result of the permission change is not checked.
            m_path = path;
            std::filesystem::permissions(
                path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                error);
            return file;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace adif2trovak

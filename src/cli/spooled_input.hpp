#pragma once

// A log that comes as a stream (standard input, a pipe, a FIFO), copied to its end into a
// temporary file, from which both layouts are read as from a log on disk: a stream can be read
// once, and a run reads a file of known size.

#include "io/platform/file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "run/conversion_run.hpp"

#include <filesystem>
#include <istream>
#include <optional>

namespace adif2trovak {

/// The temporary copy of a stream: in the system's temporary folder ($TMPDIR, else /tmp),
/// private to the user, and removed when this goes.
class SpooledInput {
public:
    explicit SpooledInput(FileSystem& fileSystem) : m_fileSystem(fileSystem) {}
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;
    ~SpooledInput();

    /// Copies the stream `file` (for "-": standard input, `in`) into a new temporary file. A
    /// stop signal ends the copy at once, even while nothing comes (a terminal nobody types at,
    /// a writer that waits) where the stream is the process's standard input on a POSIX
    /// system, else after the block being read. Returns why it could not: a read of the
    /// stream, or the creation or a write of the temporary file, failed.
    std::optional<FailureCause> spool(const std::filesystem::path& file, std::istream* in,
                                      const StopSignals& stopSignals);

    /// The temporary file; empty before a copy was begun.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::unique_ptr<OutputFile> create();

    FileSystem& m_fileSystem;
    std::filesystem::path m_path;
};

} // namespace adif2trovak

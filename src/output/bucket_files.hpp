#pragma once

// The bucket files of one run: one file per bucket character in the layout's output folder,
// each line appended with CR LF in input order.

#include "io/file_system.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// Appends lines to the bucket files of one output folder. A bucket file is opened (created
/// when missing) at the first line for it and kept open, its lines buffered, until `close`.
/// Call `flush` whenever the files on disk must show every line appended so far. A bucket
/// character that cannot name a file, or a failing open, throws FileFailure at once: the line
/// is not written. A failing write throws FileFailure naming the first record whose line did
/// not reach its file; `abandon(thatRecord)` then writes the other files' lines of the records
/// before it, so the files hold exactly the records before the failure.
class BucketFiles {
public:
    BucketFiles(FileSystem& fileSystem, std::filesystem::path folder);
    ~BucketFiles();
    BucketFiles(const BucketFiles&) = delete;
    BucketFiles& operator=(const BucketFiles&) = delete;

    /// Appends `line` and CR LF to the bucket file of `bucket`, for record `recordNumber`
    /// (counted from 1, rising).
    void append(char bucket, std::string_view line, long recordNumber);
    /// Writes every buffered line to its file.
    void flush();
    /// Flushes and closes every bucket file; throws on the first failure, having closed all.
    void close();
    /// After a failure: writes the buffered lines of the records before `beforeRecord` and
    /// closes every file, ignoring further failures.
    void abandon(long beforeRecord = LONG_MAX) noexcept;
    /// Number of bucket files opened.
    int filesOpened() const { return static_cast<int>(m_opened.size()); }

private:
    struct Bucket {
        std::unique_ptr<OutputFile> file;
        std::string buffer;
        // For each buffered line: its record and the end of its bytes in `buffer`.
        std::vector<std::pair<long, std::uint32_t>> lines;
        std::size_t written = 0; // lines already written during a flush
    };
    void writeLines(Bucket& bucket, std::size_t endLine);
    void dropWritten(Bucket& bucket);

    FileSystem& m_fileSystem;
    std::filesystem::path m_folder;
    std::array<Bucket, 256> m_buckets;
    std::vector<Bucket*> m_opened; // the buckets with a file, in the order they were opened
};

} // namespace adif2trovak

#pragma once

// The bucket files of one run: one file per bucket character in the layout's output folder,
// each line appended with CR LF in input order.

#include "run/file_system.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace adif2trovak {

/// Appends lines to the bucket files of one output folder. A bucket file is opened (created
/// when missing) at the first line for it and kept open, its lines buffered, until `close`.
/// Call `flush` whenever the files on disk must show every line appended so far. Any failure
/// (a bucket character that cannot name a file, open, write, close) throws FileFailure; the
/// line that failed is not written.
class BucketFiles {
public:
    BucketFiles(FileSystem& fileSystem, std::filesystem::path folder);
    ~BucketFiles();
    BucketFiles(const BucketFiles&) = delete;
    BucketFiles& operator=(const BucketFiles&) = delete;

    /// Appends `line` and CR LF to the bucket file of `bucket`.
    void append(char bucket, std::string_view line);
    /// Writes every buffered line to its file.
    void flush();
    /// Flushes and closes every bucket file; throws on the first failure, having tried all.
    void close();
    /// Writes what can be written and closes every file, ignoring failures (after a failure).
    void abandon() noexcept;
    /// Number of bucket files opened.
    int filesOpened() const { return m_filesOpened; }

private:
    struct Bucket {
        std::unique_ptr<OutputFile> file;
        std::string buffer;
    };
    void writeOut(Bucket& bucket);

    FileSystem& m_fileSystem;
    std::filesystem::path m_folder;
    std::array<Bucket, 256> m_buckets;
    int m_filesOpened = 0;
};

} // namespace adif2trovak

#pragma once

// The file operations of an export, behind one seam so that tests can make any of them fail.
// Paths are UTF-8 file-system paths.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace adif2trovak {

/// An input file open for reading bytes.
class InputFile {
public:
    virtual ~InputFile() = default;
    /// Reads up to `size` bytes; returns the number read, 0 at the end of the input, -1 on a
    /// read failure.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
    /// Moves the read position to `offset` bytes from the start; false on failure.
    virtual bool seek(std::uint64_t offset) = 0;
};

/// A file open for appending bytes.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    /// Writes `size` bytes at the end of the file; returns how many were written, `size`
    /// unless it failed.
    virtual std::size_t write(const char* data, std::size_t size) = 0;
    /// Closes the file; false on failure. Writing after close is a failure.
    virtual bool close() = 0;
};

/// The file system of an export.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// Opens a regular file for reading; nothing when it cannot be opened (missing, a folder,
    /// not readable).
    virtual std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) = 0;
    /// Creates one folder; false when it cannot (it exists, its parent is missing, ...).
    virtual bool createFolder(const std::filesystem::path& path) = 0;
    /// Deletes the files of `folder` whose names end in ".txt" in any letter case; folders
    /// and other files stay. False when the folder cannot be listed or a file not deleted.
    virtual bool deleteTxtFiles(const std::filesystem::path& folder) = 0;
    /// Opens a file for appending, creating it when missing; nothing on failure.
    virtual std::unique_ptr<OutputFile> openAppend(const std::filesystem::path& path) = 0;
};

/// The machine's own file system.
FileSystem& realFileSystem();

/// The names of the entries of a folder (no "." or ".."); those read before a failure, none
/// when the folder cannot be read. Never throws a file-system error.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

} // namespace adif2trovak

namespace adif2trovak {

/// A file operation of a run failed (open, read, seek, write, close, or a bucket character
/// that cannot name a file). The run's one handler turns it into its failure message.
class FileFailure : public std::exception {
public:
    /// `firstLostRecord`: for a failed write of buffered lines, the number (from 1) of the
    /// first record whose line did not reach its file; 0 for any other failure.
    explicit FileFailure(const char* what, long firstLostRecord = 0)
        : m_what(what), m_firstLostRecord(firstLostRecord) {}
    const char* what() const noexcept override { return m_what; }
    long firstLostRecord() const { return m_firstLostRecord; }

private:
    const char* m_what;
    long m_firstLostRecord;
};

} // namespace adif2trovak

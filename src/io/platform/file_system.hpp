#pragma once

// The file operations of an export, behind one seam so that tests can make any of them fail and
// each platform can provide its own. Paths are UTF-8 file-system paths.
//
// The seam offers primitives only: open, create, list, make a unique folder, rename, link,
// remove, sync a file and a folder, lock, folders held open by handle. What an export does with
// them (old files moved aside all or none and put back, a publish and its recovery) is written
// once above it, in the output layer, for every platform and for the file systems of the tests.
//
// What every implementation must do, so that an export never writes or deletes anything but its
// own bucket files and the files on disk always agree with what the run reports:
// - an operation that fails leaves the system's reason in errno: an errno value, or on a
//   platform whose reasons are not errno values (Windows) the errno value of the same
//   meaning, else its own code negated (see FileError); 0 for "no reason known";
// - the input is read as it was when opened: its size at open is the end of the input;
// - bucket files are created new, never opened through a link and never appended to old data;
// - a write may fail part-way (a full device): what it wrote can be cut off again;
// - one export at a time holds an output folder, across all processes of the machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace adif2trovak {

/// The hidden work area of an output folder: a folder of the export's own in it, where the
/// export lock stands (POSIX systems). Never a ".txt" name, and no bucket file.
inline constexpr std::string_view kWorkAreaName = ".adif2trovak-work";

/// An input file open for reading bytes.
class InputFile {
public:
    virtual ~InputFile() = default;
    /// The size of the file in bytes when it was opened. A file that reports 0 (an empty file,
    /// or a special file that only looks like a regular one) is read as empty.
    virtual std::uint64_t size() const = 0;
    /// Reads up to `size` bytes; returns the number read, 0 at the end of the file, -1 on a
    /// read failure.
    virtual std::ptrdiff_t read(char* buffer, std::size_t size) = 0;
    /// Moves the read position to `offset` bytes from the start; false on failure.
    virtual bool seek(std::uint64_t offset) = 0;
};

/// A new file open for writing, each write going at its end.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    /// Writes `size` bytes at the end of the file; returns how many were written: `size`, or
    /// fewer when the write failed part-way (errno holds the reason; the bytes written stay).
    virtual std::size_t write(const char* data, std::size_t size) = 0;
    /// Cuts the file back to its first `size` bytes (at most what it holds), so that what a
    /// failed write left behind is gone; later writes go on at the new end. False on failure.
    virtual bool truncate(std::uint64_t size) = 0;
    /// Makes what was written durable: on the device, so that it outlives a power cut (the
    /// file's data, and its size). False on failure (errno holds the reason): what was written
    /// may then be lost by a power cut.
    virtual bool sync() = 0;
    /// Starts writing what was written so far to the device, without waiting for it, so that a
    /// later sync finds less to wait for. Does nothing where the system offers no such call.
    virtual void startSync() {}
    /// Closes the file; false on failure. Writing after close is a failure.
    virtual bool close() = 0;
};

/// The export lock of an output folder, held while this object lives and released by the
/// system when the process ends, however it ends.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

/// A file operation that failed: the file and the system's reason. The reason is an errno
/// value; on Windows a reason that has no errno value of the same meaning (a sharing
/// violation, an invalid name) is its Win32 error code, negated. 0 when none is known.
/// reasonText gives it in words.
struct FileError {
    std::filesystem::path file;
    int errorNumber = 0;
};

/// An entry of a folder, as the folder's listing tells it without following a link.
struct FolderEntry {
    std::string name;      // UTF-8
    bool folder = false;   // a folder; on POSIX systems a link to one is not, on Windows it is
                           // (a folder link, a junction: no file can be removed by its name)
    bool link = false;     // a symbolic link, or on Windows any reparse point (a junction too)
    bool plain = false;    // a regular file (not a link, a device or a pipe)
    bool readOnly = false; // marked read-only, which the system does not let go (Windows)
};

/// A file held open by FolderHandle::hold, whose contents stay while this lives.
class HeldFile {
public:
    virtual ~HeldFile() = default;
};

/// A folder held open: its entries are reached through it by name (one UTF-8 name, no
/// separator), so that a link swapped in for the folder's path after it was opened leads none
/// of them elsewhere. Every operation that fails returns the system's reason, whose value is an
/// errno value, or on Windows a negated Win32 code where no errno value means the same (as in
/// FileError); none follows a link.
class FolderHandle {
public:
    virtual ~FolderHandle() = default;
    /// Appends the entries of the folder (no "." or "..") to `entries`; an entry that goes
    /// while it is listed may be left out.
    virtual std::error_code list(std::vector<FolderEntry>& entries) = 0;
    /// Opens the entry `name`, a folder; a link is never followed.
    virtual std::unique_ptr<FolderHandle> openFolder(std::string_view name,
                                                     std::error_code& error) = 0;
    /// Makes a new, empty folder named `prefix` followed by a part no other entry has, which
    /// only this user may enter (hidden where the system marks hidden files), and gives its
    /// name in `name`.
    virtual std::error_code makeUniqueFolder(std::string_view prefix, std::string& name) = 0;
    /// Moves the entry `name` into the folder `to`, under the same name, in one step; where `to`
    /// has an entry of that name already, it is replaced (POSIX systems) or the move fails
    /// (Windows). `to` is a handle of the same file system.
    virtual std::error_code moveTo(std::string_view name, FolderHandle& to) = 0;
    /// Removes the entry `name`: a file, or a link as a link; never a folder.
    virtual std::error_code remove(std::string_view name) = 0;
    /// Removes the entry `name`, an empty folder; never a link.
    virtual std::error_code removeFolder(std::string_view name) = 0;
    /// Whether the system would let the entry `name` be removed, judged without removing it:
    /// the folder's write permission and sticky bit, the immutable and append-only flags of the
    /// folder and of a plain file, a read-only mark. Nothing when it would, else the reason it
    /// would give (nothing too when the entry cannot be looked at: its removal then says why).
    virtual std::error_code mayRemove(std::string_view name) = 0;
    /// Opens the plain file `name` so that its contents stay on the device while the result
    /// lives, also once its name is removed: where a file's space is given back when its last
    /// handle closes (POSIX systems), letting the result go gives it back. Nothing where the
    /// system has no such thing, or the file cannot be opened.
    virtual std::unique_ptr<HeldFile> hold(std::string_view name) {
        (void)name;
        return nullptr;
    }
    /// Makes the names of the folder's entries durable, as FileSystem::syncFolderNames does.
    virtual std::error_code sync() = 0;
};

/// The reason `errorNumber` (an errno value, or a negated Win32 code, as in FileError) as the
/// primitives of the seam return it.
inline std::error_code fileErrorCode(int errorNumber) {
    return {errorNumber, std::generic_category()};
}

/// A link on the way to an output folder that another user may have made, to lead an export
/// anywhere: a link that is neither this user's nor root's, and that stands in a folder whose
/// owner is not its owner or that someone else may write too.
struct ForeignLink {
    std::filesystem::path link; // the link, named by the way that reached it
    std::string owner;          // the user who owns it: a name, or a number where it has none
};

/// The file system of an export.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// Opens a regular file for reading (links are followed); nothing when it cannot be opened
    /// (missing, a folder, not readable, a device or pipe). Never blocks on a special file.
    virtual std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) = 0;
    /// Creates one folder; false when it cannot (it exists, its parent is missing, ...).
    virtual bool createFolder(const std::filesystem::path& path) = 0;
    /// The bytes that files may still take on the device of `folder` (0 when unknown).
    virtual std::uint64_t availableBytes(const std::filesystem::path& folder) {
        std::error_code error;
        const auto space = std::filesystem::space(folder, error);
        return error ? 0 : space.available;
    }
    /// Whether two entry names of one folder name the same file: the same names, or, on a
    /// file system that ignores letter case (Windows), names equal but for case, as "Ä.txt"
    /// and "ä.txt".
    virtual bool sameEntryName(const std::filesystem::path& a,
                               const std::filesystem::path& b) const {
        return a == b;
    }
    /// Creates the file `path` new and empty and opens it for writing. Fails (nothing) when
    /// anything already has that name, a link above all: a link is never followed.
    virtual std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) = 0;
    /// The first link on the way to `folder` that may not be followed: a ForeignLink. A link
    /// is followed only when it is this user's or root's, or when it is the owner's of the
    /// folder it stands in and no one else may write that folder (no group or other write bit,
    /// no ACL entry that grants write). Nothing when every link on the way may be followed
    /// (the default: a file system without links).
    virtual std::optional<ForeignLink> foreignLinkOnTheWay(const std::filesystem::path& folder) {
        (void)folder;
        return std::nullopt;
    }
    /// Takes the export lock of the existing folder `folder`, without waiting. Nothing when it
    /// cannot: errno is EWOULDBLOCK when another export (of this or another process) holds it,
    /// another reason when the lock cannot be taken at all. Only a user who may write the
    /// folder can hold it; for one who may not, who can change nothing there, it is taken at
    /// once and holds nothing. The lock never touches a file that is not its own: it is a file
    /// with a hidden name of its own, never a ".txt" one (on POSIX systems in the folder's work
    /// area), which goes when the lock is released.
    virtual std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) = 0;

    // The steps of an atomic export, which writes its files under other names first, and of
    // its recovery. Each works on names of one folder, opened by the walk that judges each
    // link on the way; none follows a link. Each returns the system's reason when it fails.

    /// Opens the folder `folder` by the walk that judges each link on the way, as
    /// foreignLinkOnTheWay does: a link that may not be followed is refused (EPERM). What the
    /// handle names stays the folder that was checked, whatever is swapped in later.
    virtual std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                                     std::error_code& error) = 0;
    /// Appends the entries of `folder` (no "." or "..") to `entries`; fails when the folder
    /// cannot be read to its end.
    virtual std::error_code readFolder(const std::filesystem::path& folder,
                                       std::vector<FolderEntry>& entries) = 0;
    /// Gives the file `from` the name `to` in one step, replacing what had that name: a reader
    /// of `to` finds the old file or the new one, never neither.
    virtual std::error_code renameFile(const std::filesystem::path& from,
                                       const std::filesystem::path& to) = 0;
    /// Makes `name` a second name of the file `existing` (a hard link), so that it stays when
    /// `existing` is replaced. Fails when anything has that name already, and where the file
    /// system has no hard links (FAT, exFAT: EPERM, ENOSYS or EOPNOTSUPP).
    virtual std::error_code hardLink(const std::filesystem::path& existing,
                                     const std::filesystem::path& name) = 0;
    /// Removes the name `path` (a link as a link; never a folder).
    virtual std::error_code removeName(const std::filesystem::path& path) = 0;
    /// Makes the names of the folder's entries durable, as the steps above left them: a power
    /// cut after it finds each renamed, linked or removed name as it stood at the call. On
    /// Windows a folder that cannot be opened for writing or flushed (access denied, a file
    /// system without it) is left to the system, its renames written through on their own.
    virtual std::error_code syncFolderNames(const std::filesystem::path& folder) = 0;
};

/// The machine's own file system.
FileSystem& realFileSystem();

/// The names of the entries of a folder (no "." or ".."); those read before a failure, none
/// when the folder cannot be read. Never throws a file-system error.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

/// The path of `relative` (folder names separated by '/') below `folder`, where each name that
/// does not exist as written is replaced by an entry of its folder that matches it when ASCII
/// letter case is ignored; a name that matches nothing is kept as written, and so is all that
/// follows it. Takes time linear in the length of `relative` (and in the entries of the folders
/// listed). On a file system that ignores letter case this is the plain concatenation.
std::filesystem::path findIgnoringCase(const std::filesystem::path& folder,
                                       std::string_view relative);

/// The system's reason `errorNumber` of a FileError or a FileFailure in plain words: the
/// text of an errno value ("Permission denied"); for a Windows reason that is a negated
/// Win32 code, words of its own ("the file is in use by another program", "the file name is
/// not valid") or else "Windows error N".
std::string reasonText(int errorNumber);

/// `path` made absolute against the working directory (`path` itself when that fails). On
/// Windows a device path ("\\?\C:\...", "\\?\UNC\host\share\...", the usual way past 260
/// characters) is kept whole, and "." and ".." are resolved by name, as the system does.
std::filesystem::path absolutePath(const std::filesystem::path& path);

/// Whether a file name ends in ".txt" in any letter case.
bool hasTxtExtension(std::string_view name);

/// Whether the file `file`, once every link on its way and the file itself are followed, is an
/// entry of the folder `folder` (which may be reached through links too). False when either
/// cannot be found.
bool liesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

/// A new temporary file, open for reading and writing, private to the user, that no other
/// program finds by name and that goes when it is closed or the process ends (in the user's
/// temporary folder on Windows, where it goes at its close). nullptr when none can be made.
std::FILE* anonymousTemporaryFile();

} // namespace adif2trovak

namespace adif2trovak {

/// A file operation of a run failed (open, read, seek, write, close, delete, lock, or a bucket
/// character that cannot name a file). The run's one handler turns it into its failure
/// message, and tells front ends that name causes which file failed and the system's reason.
class FileFailure : public std::exception {
public:
    /// `firstLostRecord`: for a failed write of buffered lines, the number (from 1) of the
    /// first record whose line did not reach its file; 0 for any other failure.
    explicit FileFailure(std::string what, std::int64_t firstLostRecord = 0)
        : m_what(std::move(what)), m_firstLostRecord(firstLostRecord) {}
    /// The same for a failure of the file `file`, for the system's reason `errorNumber` (an
    /// errno value, or a negated Win32 code, as in FileError; 0 when none is known).
    FileFailure(std::string what, std::filesystem::path file, int errorNumber,
                std::int64_t firstLostRecord = 0)
        : m_what(std::move(what)), m_firstLostRecord(firstLostRecord), m_file(std::move(file)),
          m_errorNumber(errorNumber) {}
    const char* what() const noexcept override { return m_what.c_str(); }
    std::int64_t firstLostRecord() const { return m_firstLostRecord; }
    /// The file that failed; empty when the failure does not know it.
    const std::filesystem::path& file() const { return m_file; }
    /// The system's reason (an errno value or a negated Win32 code, as in FileError); 0 when
    /// none is known. reasonText gives it in words.
    int errorNumber() const { return m_errorNumber; }

private:
    std::string m_what;
    std::int64_t m_firstLostRecord;
    std::filesystem::path m_file;
    int m_errorNumber = 0;
};

} // namespace adif2trovak

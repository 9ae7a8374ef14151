// The file system of an export on Windows, on the wide (W) API: names are UTF-16, so any file
// name of the system can be read and written; letter case is ignored by the system itself.

#include "io/platform/file_system.hpp"
#include "io/platform/foreign_links.hpp"
#include "io/platform/unique_handle.hpp"
#include "io/text/ascii.hpp"
#include "io/text/code_page.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <windows.h>

namespace adif2trovak {

namespace {

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

// The reason `code` of a failed call of the Windows API as the run carries it: the errno value
// of the same meaning where there is one, else the code negated, which reasonText puts into
// words of its own. A sharing violation is not "Device or resource busy": it is a file that
// another program holds.
int errorNumberOf(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return code <= static_cast<DWORD>(INT_MAX) ? -static_cast<int>(code) : EIO;
    }
}

// The reason of the last failed call of the Windows API, as errorNumberOf gives it.
int lastErrorNumber() {
    return errorNumberOf(::GetLastError());
}

// The file inside an output folder that marks the export running there: held open without
// sharing, so a second export cannot open it, and deleted by the system when it is closed,
// also when the process ends. Its name, hidden and with a part no one would type, is ours
// alone: a user's file never has it, and a bucket file ("*.txt") never.
constexpr const wchar_t* kLockFileName =
    L".adif2trovak-export-4f9c21d7-8be3-4a65-b0d2-71e5c3a98f46";

// Calls `visit(entry)` for each entry of `folder` but "." and "..", until it returns false.
// False when the folder cannot be listed to its end.
template <typename Visit> bool forEachEntry(const std::filesystem::path& folder, Visit visit) {
    const std::wstring pattern = (folder / L"*").native();
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool complete = true;
    for (;;) {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L".." && !visit(entry)) {
            break;
        }
        if (!::FindNextFileW(find, &entry)) {
            complete = ::GetLastError() == ERROR_NO_MORE_FILES;
            break;
        }
    }
    ::FindClose(find);
    return complete;
}

// The reason of the last failed call of the Windows API, as the seam's primitives return it.
std::error_code lastError() {
    return fileErrorCode(lastErrorNumber());
}

// An entry of a folder as its listing tells it, the name in UTF-8.
FolderEntry entryOf(const WIN32_FIND_DATAW& found) {
    const DWORD attributes = found.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return {wideToUtf8(found.cFileName), folder, link, !folder && !link,
            (attributes & FILE_ATTRIBUTE_READONLY) != 0};
}

// The entries of `folder` into `entries`; false, with errno, when it cannot be listed to its
// end.
bool listInto(const std::filesystem::path& folder, std::vector<FolderEntry>& entries) {
    const bool listed = forEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        entries.push_back(entryOf(found));
        return true;
    });
    if (!listed) {
        errno = lastErrorNumber();
    }
    return listed;
}

// Makes the names of the folder `folder` durable: a flush of the folder itself, through a
// handle opened for writing (a folder opens only with FILE_FLAG_BACKUP_SEMANTICS).
std::error_code flushFolder(const std::filesystem::path& folder) {
    const HANDLE handle = ::CreateFileW(
        folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A folder that this user may change but not open for writing (an ACL that grants adding
    // and removing entries only), and a file system that cannot flush a folder (FAT, a network
    // share: access denied or an invalid function), are left to the system as a best effort:
    // every rename of a publish is written through on its own (MOVEFILE_WRITE_THROUGH).
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = ::GetLastError();
        return reason == ERROR_ACCESS_DENIED ? std::error_code()
                                             : fileErrorCode(errorNumberOf(reason));
    }
    const bool flushed = ::FlushFileBuffers(handle);
    const DWORD reason = flushed ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(handle);
    if (flushed || reason == ERROR_ACCESS_DENIED || reason == ERROR_INVALID_FUNCTION) {
        return {};
    }
    return fileErrorCode(errorNumberOf(reason));
}

// A folder named by its path: the system offers no calls on names relative to a folder handle
// for these steps, and links on the way to an output folder are judged before it is used.
class WindowsFolder final : public FolderHandle {
public:
    explicit WindowsFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    std::error_code list(std::vector<FolderEntry>& entries) override {
        return listInto(m_folder, entries) ? std::error_code() : fileErrorCode(errno);
    }
    std::unique_ptr<FolderHandle> openFolder(std::string_view name,
                                             std::error_code& error) override {
        const auto path = entry(name);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = lastError();
            return nullptr;
        }
        // Never through a folder link or a junction.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            error = fileErrorCode(ENOTDIR);
            return nullptr;
        }
        error = {};
        return std::make_unique<WindowsFolder>(path);
    }
    std::error_code makeUniqueFolder(std::string_view prefix, std::string& name) override {
        for (DWORD attempt = 0;; ++attempt) {
            name = std::string(prefix) + std::to_string(::GetCurrentProcessId()) + "." +
                   std::to_string(::GetTickCount64()) + "." + std::to_string(attempt);
            const auto path = entry(name);
            if (::CreateDirectoryW(path.c_str(), nullptr)) {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
                return {};
            }
            const DWORD reason = ::GetLastError();
            if (reason != ERROR_ALREADY_EXISTS || attempt == 100) {
                return fileErrorCode(errorNumberOf(reason));
            }
        }
    }
    std::error_code moveTo(std::string_view name, FolderHandle& to) override {
        const auto& into = dynamic_cast<WindowsFolder&>(to);
        return ::MoveFileExW(entry(name).c_str(), into.entry(name).c_str(), 0) ? std::error_code()
                                                                               : lastError();
    }
    std::error_code remove(std::string_view name) override {
        // DeleteFileW removes a link as a link and refuses a folder.
        return ::DeleteFileW(entry(name).c_str()) ? std::error_code() : lastError();
    }
    std::error_code removeFolder(std::string_view name) override {
        return ::RemoveDirectoryW(entry(name).c_str()) ? std::error_code() : lastError();
    }
    std::error_code mayRemove(std::string_view name) override {
        // A read-only file is the one the system refuses to delete before trying.
        const DWORD attributes = ::GetFileAttributesW(entry(name).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
                   ? fileErrorCode(EACCES)
                   : std::error_code();
    }
    std::error_code sync() override { return flushFolder(m_folder); }

private:
    std::filesystem::path entry(std::string_view name) const { return m_folder / utf8Path(name); }

    std::filesystem::path m_folder;
};

// A handle, closed when this goes.
using Handle = UniqueHandle<HANDLE, [](HANDLE handle) { return handle != INVALID_HANDLE_VALUE; },
                            ::CloseHandle>;

class WindowsInputFile final : public InputFile {
public:
    WindowsInputFile(HANDLE handle, std::uint64_t size) : m_handle(handle), m_size(size) {}

    std::uint64_t size() const override { return m_size; }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::ReadFile(m_handle.get(), buffer, want, &got, nullptr)) {
            errno = lastErrorNumber();
            return -1;
        }
        return static_cast<std::ptrdiff_t>(got);
    }
    bool seek(std::uint64_t offset) override {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(m_handle.get(), to, nullptr, FILE_BEGIN)) {
            errno = lastErrorNumber();
            return false;
        }
        return true;
    }

private:
    Handle m_handle;
    std::uint64_t m_size;
};

// A log of up to this size is read whole as it is opened, and let go at once: a logger on
// Windows saves by renaming a new file over its log (MoveFileExW), which fails while any program
// holds the log open, whatever it shares. Half a million contacts; a bigger log stays open,
// shared for deletion, while it is read.
constexpr std::uint64_t kSnapshotBytes = std::uint64_t{32} << 20;

// The bytes of a log read whole when it was opened.
class SnapshotInputFile final : public InputFile {
public:
    SnapshotInputFile(std::unique_ptr<char[]> bytes, std::size_t size)
        : m_bytes(std::move(bytes)), m_size(size) {}

    std::uint64_t size() const override { return m_size; }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min(size, m_size - m_at);
        std::copy_n(m_bytes.get() + m_at, count, buffer);
        m_at += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    bool seek(std::uint64_t offset) override {
        m_at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, m_size));
        return true;
    }

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The first `size` bytes of the file open on `handle`; nothing when they cannot all be read
// (the file's own reading then meets the failure, and the run reports it).
std::unique_ptr<InputFile> snapshot(HANDLE handle, std::size_t size) {
    auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
    for (std::size_t filled = 0; filled < size;) {
        DWORD got = 0;
        if (!::ReadFile(handle, bytes.get() + filled, static_cast<DWORD>(size - filled), &got,
                        nullptr) ||
            got == 0) {
            return nullptr;
        }
        filled += got;
    }
    return std::make_unique<SnapshotInputFile>(std::move(bytes), size);
}

class WindowsOutputFile final : public OutputFile {
public:
    explicit WindowsOutputFile(HANDLE handle) : m_handle(handle) {}
    ~WindowsOutputFile() override {
        if (m_handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_handle);
        }
    }
    WindowsOutputFile(const WindowsOutputFile&) = delete;
    WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

    std::size_t write(const char* data, std::size_t size) override {
        std::size_t written = 0;
        errno = m_handle == INVALID_HANDLE_VALUE ? EBADF : 0;
        while (m_handle != INVALID_HANDLE_VALUE && written < size) {
            DWORD put = 0;
            const auto want = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
            if (!::WriteFile(m_handle, data + written, want, &put, nullptr)) {
                errno = lastErrorNumber();
                break;
            }
            if (put == 0) {
                errno = ENOSPC;
                break;
            }
            written += put;
        }
        return written;
    }
    bool truncate(std::uint64_t size) override {
        // The write position moves to the new end, where later writes go on.
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(size);
        if (m_handle == INVALID_HANDLE_VALUE ||
            !::SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) || !::SetEndOfFile(m_handle)) {
            errno = m_handle == INVALID_HANDLE_VALUE ? EBADF : lastErrorNumber();
            return false;
        }
        return true;
    }
    bool sync() override {
        if (m_handle == INVALID_HANDLE_VALUE || !::FlushFileBuffers(m_handle)) {
            errno = m_handle == INVALID_HANDLE_VALUE ? EBADF : lastErrorNumber();
            return false;
        }
        return true;
    }
    bool close() override {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE || !::CloseHandle(handle)) {
            errno = handle == INVALID_HANDLE_VALUE ? EBADF : lastErrorNumber();
            return false;
        }
        return true;
    }

private:
    HANDLE m_handle;
};

class WindowsFolderLock final : public FolderLock {
public:
    explicit WindowsFolderLock(HANDLE handle) : m_handle(handle) {}
    ~WindowsFolderLock() override { ::CloseHandle(m_handle); }
    WindowsFolderLock(const WindowsFolderLock&) = delete;
    WindowsFolderLock& operator=(const WindowsFolderLock&) = delete;

private:
    HANDLE m_handle;
};

class RealFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) override {
        // Others may go on reading, writing and deleting the file (a logger's save must never
        // fail because of us), and the run goes on with the version it opened; a log that is
        // not too big is read whole at once and let go, so that a new one can be renamed over
        // it too. A folder does not open at all without FILE_FLAG_BACKUP_SEMANTICS.
        const HANDLE handle = ::CreateFileW(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = lastErrorNumber();
            return nullptr;
        }
        // Only files on a disk are input: a pipe or a device may never end.
        LARGE_INTEGER size{};
        if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
            ::CloseHandle(handle);
            errno = EINVAL;
            return nullptr;
        }
        const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
        if (bytes <= kSnapshotBytes) {
            if (auto whole = snapshot(handle, static_cast<std::size_t>(bytes))) {
                ::CloseHandle(handle);
                return whole;
            }
            const LARGE_INTEGER start{};
            ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
        }
        return std::make_unique<WindowsInputFile>(handle, bytes);
    }

    bool createFolder(const std::filesystem::path& path) override {
        if (!::CreateDirectoryW(path.c_str(), nullptr)) {
            errno = lastErrorNumber();
            return false;
        }
        return true;
    }

    bool sameEntryName(const std::filesystem::path& a,
                       const std::filesystem::path& b) const override {
        // The comparison the file system itself makes: ordinal, ignoring case.
        const std::wstring& wideA = a.native();
        const std::wstring& wideB = b.native();
        return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                      static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
    }

    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        // CREATE_NEW fails on any existing name, a link included, so the run writes only files
        // it made itself; FILE_FLAG_OPEN_REPARSE_POINT says the same for a reader of this line.
        const HANDLE handle =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            errno = lastErrorNumber();
            return nullptr;
        }
        return std::make_unique<WindowsOutputFile>(handle);
    }

    std::error_code renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
        // Within one folder the system moves the name in one step, the old file of `to` gone
        // with it; never a copy. Written through: the new name is on the device on return.
        return ::MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? std::error_code()
                   : lastError();
    }

    std::error_code hardLink(const std::filesystem::path& existing,
                             const std::filesystem::path& name) override {
        if (::CreateHardLinkW(name.c_str(), existing.c_str(), nullptr)) {
            return {};
        }
        // FAT and exFAT have no hard links: the system says the call is not supported.
        const DWORD code = ::GetLastError();
        const bool noLinks = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED;
        return fileErrorCode(noLinks ? EOPNOTSUPP : errorNumberOf(code));
    }

    std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                             std::error_code& error) override {
        // The links on the way were judged (foreignLinkOnTheWay) before the export began.
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = attributes == INVALID_FILE_ATTRIBUTES ? lastError() : fileErrorCode(ENOTDIR);
            return nullptr;
        }
        error = {};
        return std::make_unique<WindowsFolder>(folder);
    }

    std::error_code readFolder(const std::filesystem::path& folder,
                               std::vector<FolderEntry>& entries) override {
        return listInto(folder, entries) ? std::error_code() : fileErrorCode(errno);
    }

    std::error_code syncFolderNames(const std::filesystem::path& folder) override {
        return flushFolder(folder);
    }

    std::error_code removeName(const std::filesystem::path& path) override {
        // DeleteFileW removes a link as a link and refuses a folder.
        return ::DeleteFileW(path.c_str()) ? std::error_code() : lastError();
    }

    std::optional<ForeignLink> foreignLinkOnTheWay(const std::filesystem::path& folder) override {
        return linkOfAnotherOnTheWay(folder);
    }

    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override {
        const std::wstring file = (folder / kLockFileName).native();
        // Each pass either takes the lock, finds it held, or clears the way for the next: a
        // file of the name that an export released meanwhile, or one that outlived the machine
        // that made it (its power failed during an export) and that nobody holds.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const HANDLE handle =
                ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                return std::make_unique<WindowsFolderLock>(handle);
            }
            const DWORD created = ::GetLastError();
            if (created != ERROR_FILE_EXISTS && created != ERROR_ALREADY_EXISTS &&
                created != ERROR_ACCESS_DENIED) {
                errno = errorNumberOf(created);
                return nullptr;
            }
            // The name is taken (or the folder may not be written, or an export is releasing
            // the file: access is denied to a file whose deletion is pending).
            const HANDLE found =
                ::CreateFileW(file.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (found == INVALID_HANDLE_VALUE) {
                const DWORD opened = ::GetLastError();
                if (opened == ERROR_SHARING_VIOLATION) {
                    errno = EWOULDBLOCK; // held by another export
                    return nullptr;
                }
                if (created == ERROR_ACCESS_DENIED &&
                    (opened == ERROR_FILE_NOT_FOUND || opened == ERROR_PATH_NOT_FOUND)) {
                    errno = errorNumberOf(created); // no file of the name: the folder's denial
                    return nullptr;
                }
                if (opened != ERROR_FILE_NOT_FOUND && opened != ERROR_ACCESS_DENIED) {
                    errno = errorNumberOf(opened);
                    return nullptr;
                }
                continue; // released meanwhile
            }
            // Ours is empty, a plain file; anything else of the name is left as it is.
            BY_HANDLE_FILE_INFORMATION info{};
            const bool ours = ::GetFileInformationByHandle(found, &info) &&
                              (info.dwFileAttributes &
                               (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                              info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
            FILE_DISPOSITION_INFO dispose{};
            dispose.DeleteFile = TRUE;
            const bool cleared = ours && ::SetFileInformationByHandle(found, FileDispositionInfo,
                                                                      &dispose, sizeof dispose);
            const DWORD reason = ::GetLastError();
            ::CloseHandle(found);
            if (!ours) {
                errno = EEXIST;
                return nullptr;
            }
            if (!cleared) {
                errno = errorNumberOf(reason);
                return nullptr;
            }
        }
        errno = EWOULDBLOCK;
        return nullptr;
    }
};

} // namespace

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    forEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        names.push_back(wideToUtf8(entry.cFileName));
        return true;
    });
    return names;
}

std::filesystem::path findIgnoringCase(const std::filesystem::path& folder,
                                       std::string_view relative) {
    // The system itself ignores letter case in names.
    return utf8Path(pathUtf8(folder) + "/" + std::string(relative));
}

std::string systemTextToUtf8(std::string_view text) {
    // The system's ANSI code page is the code page of 8-bit file names and screen text: 1252
    // on Western systems, where each byte is one character.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int chars = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), chars);
    return wideToUtf8(wide);
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    // The system's own reading keeps a device path ("\\?\C:\...") as it is, where the
    // standard library takes it for a path below the current drive ("C:\?\C:\...").
    const std::wstring& name = path.native();
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

std::string reasonText(int errorNumber) {
    if (errorNumber >= 0) {
        return std::generic_category().message(errorNumber);
    }
    switch (static_cast<DWORD>(-errorNumber)) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "the file is in use by another program";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return "the file name is not valid";
    default:
        return "Windows error " + std::to_string(-errorNumber);
    }
}

FileSystem& realFileSystem() {
    static RealFileSystem fileSystem;
    return fileSystem;
}

std::FILE* anonymousTemporaryFile() {
    // The C library's tmpfile may want the root of the drive: the user's temporary folder is
    // the user's own.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"a2t", 0, name) == 0) {
        return nullptr;
    }
    // "D": deleted when closed; "T": kept in memory while the cache holds it.
    std::FILE* file = _wfopen(name, L"w+bTD");
    if (file == nullptr) {
        DeleteFileW(name);
    }
    return file;
}

} // namespace adif2trovak

#include "io/platform/file_system.hpp"
#include "io/platform/foreign_links.hpp"
#include "io/platform/unique_handle.hpp"
#include "io/text/ascii.hpp"
#include "io/text/code_page.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace adif2trovak {

namespace {

// A descriptor, closed when this goes.
using Descriptor = UniqueHandle<int, [](int fd) { return fd >= 0; }, ::close>;

// The names of the entries of the open folder `dir` (no "." or "..") into `names`; false, with
// errno, when it cannot be read to its end.
bool listEntries(int dir, std::vector<std::string>& names) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        const int reason = errno;
        if (listing >= 0) {
            ::close(listing);
        }
        errno = reason;
        return false;
    }
    int reason = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr) {
            reason = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(entries);
    errno = reason;
    return reason == 0;
}

class PosixInputFile final : public InputFile {
public:
    PosixInputFile(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t size() const override { return m_size; }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n < 0 ? -1 : n;
            }
        }
    }
    bool seek(std::uint64_t offset) override {
        return ::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
    }

private:
    Descriptor m_fd;
    std::uint64_t m_size;
};

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : m_fd(fd) {}
    ~PosixOutputFile() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    std::size_t write(const char* data, std::size_t size) override {
        if (m_fd < 0) {
            errno = EBADF;
            return 0;
        }
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(m_fd, data + written, size - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        return written;
    }
    bool truncate(std::uint64_t size) override {
        if (m_fd < 0) {
            errno = EBADF;
            return false;
        }
        for (;;) {
            if (::ftruncate(m_fd, static_cast<off_t>(size)) == 0) {
                return true;
            }
            if (errno != EINTR) {
                return false;
            }
        }
    }
    bool sync() override {
        if (m_fd < 0) {
            errno = EBADF;
            return false;
        }
        return ::fdatasync(m_fd) == 0;
    }
    void startSync() override {
        if (m_fd >= 0) {
            ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
    }
    bool close() override {
        const int fd = m_fd;
        m_fd = -1;
        if (fd < 0) {
            errno = EBADF;
            return false;
        }
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The lock is an open-file-description write lock of a file of our own in the output folder's
// hidden work area: it can be held only through a descriptor open for writing, so a user who
// may only read the folder cannot stand in the way of an export. The system releases it when
// the descriptor closes, also when the process dies. The holder removes the file and the work
// area (when nothing else is in it) before it lets go, so the folder keeps no trace of it; an
// export that then finds it locked a file that is no longer the lock takes it anew.
class PosixFolderLock final : public FolderLock {
public:
    PosixFolderLock(int folder, int workArea, int lock)
        : m_folder(folder), m_workArea(workArea), m_lock(lock) {}
    ~PosixFolderLock() override {
        if (m_lock >= 0) {
            // The work area goes once the lock file is closed: a file system that keeps an
            // open file's removed name until it is closed (FUSE) has emptied it by then.
            ::unlinkat(m_workArea, kLockName, 0);
            ::close(m_lock);
            ::unlinkat(m_folder, std::string(kWorkAreaName).c_str(), AT_REMOVEDIR);
            ::close(m_workArea);
        }
        ::close(m_folder);
    }
    PosixFolderLock(const PosixFolderLock&) = delete;
    PosixFolderLock& operator=(const PosixFolderLock&) = delete;

    static constexpr const char* kLockName = "lock";

private:
    int m_folder;
    int m_workArea; // -1 with m_lock -1: a folder this user cannot change, which needs no lock
    int m_lock;
};

// Takes the export lock of the open folder `folder` (which it keeps): see lockFolder. Nothing,
// with errno, when it cannot.
std::unique_ptr<FolderLock> lockOpenFolder(int folder) {
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) != 0) {
        const int reason = errno;
        ::close(folder);
        errno = reason;
        return nullptr;
    }
    // Who may not write the folder can change nothing in it: no lock keeps anyone out, and
    // what fails then is the first change, which is the cause the run reports.
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return std::make_unique<PosixFolderLock>(folder, -1, -1);
    }
    const std::string workArea(kWorkAreaName);
    // The work area and the lock file take the folder's mode and owner, so that every user
    // who may write the folder can take the lock (an export as root leaves nothing that bars
    // the folder's owner), and no one else: the lock file has the folder's write bits alone,
    // so a reader cannot even open it. Only what this call made is changed: a name of another
    // maker is used as it is, never followed if it is a link.
    const mode_t folderMode = folderInfo.st_mode & 07777 & ~S_ISUID;
    // Each pass either takes the lock, finds it held, or finds that a holder removed what it
    // locked meanwhile and tries again.
    int reason = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::mkdirat(folder, workArea.c_str(), 0700) == 0) {
            const Descriptor made(::openat(folder, workArea.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (made.get() >= 0) {
                (void)!::fchown(made.get(), folderInfo.st_uid, folderInfo.st_gid);
                ::fchmod(made.get(), folderMode);
            }
        } else if (errno != EEXIST) {
            reason = errno;
            break;
        }
        const int area =
            ::openat(folder, workArea.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (area < 0) {
            if (errno == ENOENT) {
                continue; // removed by a holder that let go
            }
            reason = errno;
            break;
        }
        bool created = true;
        int lock = ::openat(area, PosixFolderLock::kLockName,
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0200);
        if (lock < 0 && errno == EEXIST) {
            created = false;
            lock = ::openat(area, PosixFolderLock::kLockName, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (lock < 0) {
            reason = errno;
            ::close(area);
            if (reason == ENOENT) {
                continue;
            }
            break;
        }
        if (created) {
            (void)!::fchown(lock, folderInfo.st_uid, folderInfo.st_gid);
            ::fchmod(lock, folderMode & 0222);
        }
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(lock, F_OFD_SETLK, &whole) != 0) {
            reason = errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
            ::close(lock);
            ::close(area);
            break;
        }
        // Still the lock: the file locked is the one of that name in the work area that
        // stands in the folder.
        struct stat locked {};
        struct stat named {};
        struct stat areaInfo {};
        struct stat areaNamed {};
        const bool current =
            ::fstat(lock, &locked) == 0 &&
            ::fstatat(area, PosixFolderLock::kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino &&
            ::fstat(area, &areaInfo) == 0 &&
            ::fstatat(folder, workArea.c_str(), &areaNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
            areaInfo.st_dev == areaNamed.st_dev && areaInfo.st_ino == areaNamed.st_ino;
        if (current) {
            return std::make_unique<PosixFolderLock>(folder, area, lock);
        }
        ::close(lock);
        ::close(area);
        reason = EWOULDBLOCK;
    }
    ::close(folder);
    errno = reason;
    return nullptr;
}

// The reason of the last failed call, as the seam's primitives return it.
std::error_code lastError() {
    return fileErrorCode(errno);
}

// The entries of the open folder `dir` with their kinds, each as its own status tells, never
// followed if it is a link, into `entries`; an entry gone before it is looked at is left out.
bool listWithKinds(int dir, std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    if (!listEntries(dir, names)) {
        return false;
    }
    for (auto& name : names) {
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entries.push_back({std::move(name), S_ISDIR(info.st_mode), S_ISLNK(info.st_mode),
                               S_ISREG(info.st_mode), false});
        }
    }
    return true;
}

// Whether the file open as `fd` is immutable or append-only: no name of it, or in it when it
// is a folder, can then be removed.
bool isFixed(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// A deleted file's contents, kept on the device while its descriptor is open: the system gives
// them back when the last one closes.
class PosixHeldFile final : public HeldFile {
public:
    explicit PosixHeldFile(int fd) : m_fd(fd) {}

private:
    Descriptor m_fd;
};

// A folder held by a descriptor; every name is reached from it without following a link.
class PosixFolder final : public FolderHandle {
public:
    explicit PosixFolder(int fd) : m_fd(fd) {}

    std::error_code list(std::vector<FolderEntry>& entries) override {
        return listWithKinds(m_fd.get(), entries) ? std::error_code() : lastError();
    }
    std::unique_ptr<FolderHandle> openFolder(std::string_view name,
                                             std::error_code& error) override {
        const int fd = ::openat(m_fd.get(), std::string(name).c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        error = fd < 0 ? lastError() : std::error_code();
        return fd < 0 ? nullptr : std::make_unique<PosixFolder>(fd);
    }
    std::error_code makeUniqueFolder(std::string_view prefix, std::string& name) override {
        // As mkdtemp does, but in the folder held, not at the end of a path.
        constexpr std::string_view kLetters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = prefix;
            for (int i = 0; i < 6; ++i) {
                name += kLetters[pick(random)];
            }
            if (::mkdirat(m_fd.get(), name.c_str(), 0700) == 0) {
                return {};
            }
            if (errno != EEXIST) {
                return lastError();
            }
        }
        return fileErrorCode(EEXIST);
    }
    std::error_code moveTo(std::string_view name, FolderHandle& to) override {
        const std::string file(name);
        const int into = dynamic_cast<PosixFolder&>(to).m_fd.get();
        return ::renameat(m_fd.get(), file.c_str(), into, file.c_str()) == 0 ? std::error_code()
                                                                             : lastError();
    }
    std::error_code remove(std::string_view name) override {
        // Without AT_REMOVEDIR a folder is refused (EISDIR); a link goes as a link.
        return ::unlinkat(m_fd.get(), std::string(name).c_str(), 0) == 0 ? std::error_code()
                                                                         : lastError();
    }
    std::error_code removeFolder(std::string_view name) override {
        return ::unlinkat(m_fd.get(), std::string(name).c_str(), AT_REMOVEDIR) == 0
                   ? std::error_code()
                   : lastError();
    }
    std::error_code mayRemove(std::string_view name) override {
        // What the system decides a removal by: the folder's write permission and sticky bit,
        // the immutable and append-only flags of the folder and of the file.
        const int dir = m_fd.get();
        struct stat folderInfo {};
        if (::fstat(dir, &folderInfo) != 0 || ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            return lastError();
        }
        if (isFixed(dir)) {
            return fileErrorCode(EPERM);
        }
        const std::string file(name);
        struct stat info {};
        if (::fstatat(dir, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return {};
        }
        const uid_t user = ::geteuid();
        const bool sticky = (folderInfo.st_mode & S_ISVTX) != 0;
        if (sticky && user != 0 && info.st_uid != user && folderInfo.st_uid != user) {
            return fileErrorCode(EPERM);
        }
        if (S_ISREG(info.st_mode)) {
            const Descriptor fd(
                ::openat(dir, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (fd.get() >= 0 && isFixed(fd.get())) {
                return fileErrorCode(EPERM);
            }
        }
        return {};
    }
    std::unique_ptr<HeldFile> hold(std::string_view name) override {
        const int fd = ::openat(m_fd.get(), std::string(name).c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 ? nullptr : std::make_unique<PosixHeldFile>(fd);
    }
    std::error_code sync() override {
        return ::fsync(m_fd.get()) == 0 ? std::error_code() : lastError();
    }

private:
    Descriptor m_fd;
};

class RealFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) override {
        // O_NONBLOCK keeps a named pipe from holding the open; only regular files are input.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return nullptr;
        }
        struct stat info {};
        const bool statFailed = ::fstat(fd, &info) != 0;
        if (statFailed || !S_ISREG(info.st_mode)) {
            // A folder "Is a directory"; any other kind of file is not a valid input.
            const int reason = statFailed ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            errno = reason;
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(info.st_size));
    }

    bool createFolder(const std::filesystem::path& path) override {
        // In the folder that the walk judging each link on the way reaches, like every change.
        const Descriptor parent(openFolderChecked(path.parent_path()));
        return parent.get() >= 0 && ::mkdirat(parent.get(), path.filename().c_str(), 0777) == 0;
    }

    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        // O_EXCL fails on any existing name, a link included, so the run writes only files it
        // made itself; O_NOFOLLOW says the same for a reader of this line. The folder is the
        // one a walk that judges each link on the way reaches: never one that another user's
        // link swapped in leads to.
        const Descriptor folder(openFolderChecked(path.parent_path()));
        if (folder.get() < 0) {
            return nullptr;
        }
        const int fd =
            ::openat(folder.get(), path.filename().c_str(),
                     O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<PosixOutputFile>(fd);
    }

    std::optional<ForeignLink> foreignLinkOnTheWay(const std::filesystem::path& folder) override {
        return linkOfAnotherOnTheWay(folder);
    }

    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override {
        const int fd = openFolderChecked(folder);
        return fd < 0 ? nullptr : lockOpenFolder(fd);
    }

    // The steps of an atomic export work on names of folders opened by the walk that judges
    // each link on the way: a link that another user swapped in since the check leads none of
    // them elsewhere.

    std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                             std::error_code& error) override {
        const int fd = openFolderChecked(folder);
        error = fd < 0 ? lastError() : std::error_code();
        return fd < 0 ? nullptr : std::make_unique<PosixFolder>(fd);
    }

    std::error_code readFolder(const std::filesystem::path& folder,
                               std::vector<FolderEntry>& entries) override {
        const Descriptor dir(openFolderChecked(folder));
        return dir.get() >= 0 && listWithKinds(dir.get(), entries) ? std::error_code()
                                                                   : lastError();
    }

    std::error_code renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
        return inFolders(from, to,
                         [](int fromDir, const char* fromName, int toDir, const char* toName) {
                             return ::renameat(fromDir, fromName, toDir, toName) == 0;
                         });
    }

    std::error_code hardLink(const std::filesystem::path& existing,
                             const std::filesystem::path& name) override {
        return inFolders(existing, name,
                         [](int fromDir, const char* fromName, int toDir, const char* toName) {
                             return ::linkat(fromDir, fromName, toDir, toName, 0) == 0;
                         });
    }

    std::error_code removeName(const std::filesystem::path& path) override {
        // Without AT_REMOVEDIR a folder is refused (EISDIR); a link goes as a link.
        const Descriptor dir(openFolderChecked(path.parent_path()));
        return dir.get() >= 0 && ::unlinkat(dir.get(), path.filename().c_str(), 0) == 0
                   ? std::error_code()
                   : lastError();
    }

    std::error_code syncFolderNames(const std::filesystem::path& folder) override {
        const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return dir.get() >= 0 && ::fsync(dir.get()) == 0 ? std::error_code() : lastError();
    }

private:
    // Runs `step` on the names of `a` and `b` in their folders, each opened by the walk that
    // judges its links; the reason when a folder cannot be opened or the step fails.
    template <typename Step>
    static std::error_code inFolders(const std::filesystem::path& a, const std::filesystem::path& b,
                                     Step step) {
        const Descriptor first(openFolderChecked(a.parent_path()));
        if (first.get() < 0) {
            return lastError();
        }
        if (a.parent_path() == b.parent_path()) {
            return step(first.get(), a.filename().c_str(), first.get(), b.filename().c_str())
                       ? std::error_code()
                       : lastError();
        }
        const Descriptor second(openFolderChecked(b.parent_path()));
        return second.get() >= 0 &&
                       step(first.get(), a.filename().c_str(), second.get(), b.filename().c_str())
                   ? std::error_code()
                   : lastError();
    }
};

} // namespace

namespace {
// The entry of the folder `dir` that matches `name` ignoring letter case; `name` when none.
std::string entryIgnoringCase(int dir, const std::string& name) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return name;
    }
    std::string found = name;
    while (const dirent* entry = ::readdir(entries)) {
        if (equalsNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}
} // namespace

std::filesystem::path findIgnoringCase(const std::filesystem::path& folder,
                                       std::string_view relative) {
    // Each name is looked up in an open handle of its folder, never by a path from the top:
    // a deep name costs one step per folder, not one whole path per folder.
    std::string resolved = folder.native();
    int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        std::string name(relative.substr(start, end - start));
        const bool special = name.empty() || name == "." || name == "..";
        if (dir >= 0 && !special) {
            struct stat info {};
            if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                name = entryIgnoringCase(dir, name);
            }
        }
        resolved += '/';
        resolved += name;
        if (dir >= 0 && end < relative.size() && !(name.empty() || name == ".")) {
            // Into the next folder, following a link as the whole path would; once a name
            // leads nowhere, the rest is kept as written.
            const int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(dir);
            dir = next;
        }
        start = end + 1;
    }
    if (dir >= 0) {
        ::close(dir);
    }
    return resolved;
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::string systemTextToUtf8(std::string_view text) {
    return windows1252ToUtf8(text);
}

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

std::string reasonText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

FileSystem& realFileSystem() {
    static RealFileSystem fileSystem;
    return fileSystem;
}

std::FILE* anonymousTemporaryFile() {
    return std::tmpfile();
}

} // namespace adif2trovak

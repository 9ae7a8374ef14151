// The links on the way to an output folder that another user may have planted, on a POSIX
// system: each link is judged by its owner and by the folder it stands in.

#include "io/platform/foreign_links.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace adif2trovak {

namespace {

// The most links one way may pass, as the system allows.
constexpr int kMostLinks = 40;

// Whether the access ACL of the folder open as `folder` lets anyone but its owner write it: a
// named user or group, the owning group or others with the write bit (as the mask leaves it).
// An ACL that cannot be read or understood counts as one that does.
bool aclGrantsWrite(int folder) {
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    std::vector<unsigned char> acl(4096);
    const ssize_t size =
        ::getxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size());
    if (size < 0) {
        // No ACL, or a file system without them: the mode bits say it all.
        return !(errno == ENODATA || errno == ENOTSUP);
    }
    // A header (version 2), then entries of a 16-bit tag, 16-bit permissions, 32-bit id.
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    const auto number16 = [&](std::size_t at) {
        return static_cast<unsigned>(acl[at] | (acl[at + 1] << 8));
    };
    if (size < static_cast<ssize_t>(kHeader) || (size - kHeader) % kEntry != 0 ||
        number16(0) != 2) {
        return true;
    }
    constexpr unsigned kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
    constexpr unsigned kWrite = 0x02;
    unsigned mask = 0x07;
    for (std::size_t at = kHeader; at < static_cast<std::size_t>(size); at += kEntry) {
        if (number16(at) == kMask) {
            mask = number16(at + 2);
        }
    }
    for (std::size_t at = kHeader; at < static_cast<std::size_t>(size); at += kEntry) {
        const unsigned tag = number16(at);
        const unsigned permissions = number16(at + 2);
        const bool masked = tag == kUser || tag == kGroupObj || tag == kGroup;
        if ((tag == kOther || masked) && ((masked ? permissions & mask : permissions) & kWrite)) {
            return true;
        }
    }
    return false;
}

// Whether the link `link` (its own status) that stands in the folder open as `folder` may be
// followed: when it is this user's or root's, or its folder's owner's in a folder that no one
// else may write (so no one else can have put it there).
bool mayFollow(int folder, const struct stat& link) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) {
        return true;
    }
    struct stat info {};
    return ::fstat(folder, &info) == 0 && info.st_uid == link.st_uid &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && !aclGrantsWrite(folder);
}

// The user name of `user`, or its number where it has none.
std::string userName(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return std::to_string(user);
}

// The names of `path` after its root, in order.
void pushNames(const std::filesystem::path& path, std::deque<std::string>& names) {
    std::deque<std::string> added;
    for (const auto& name : path.relative_path()) {
        added.push_back(name.native());
    }
    names.insert(names.begin(), added.begin(), added.end());
}

// Where a walk to a folder ended.
struct Walk {
    std::optional<ForeignLink> foreign; // the link that may not be followed
    int folder = -1; // the folder reached (O_PATH), when the walk reached it; -1 else
    int reason = 0;  // why it did not, as errno
};

// The root folder of this process, open as O_PATH. Through /proc where it can be: a user-mode
// emulator (qemu-user running another machine's program) reads "/" as the root of the other
// machine's libraries, where the walk would find none of the real folders.
int openRoot() {
    const int root = ::open("/proc/self/root", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return root >= 0 ? root : ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Walks to `folder` from the root, name by name, each opened from the folder before it without
// following a link; a link is judged before it is followed, and followed by reading it.
Walk walkTo(const std::filesystem::path& folder) {
    std::deque<std::string> names;
    pushNames(absolutePath(folder), names);
    int dir = openRoot();
    std::filesystem::path reached = "/";
    Walk walk;
    int links = 0;
    while (dir >= 0 && !names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name.empty() || name == ".") {
            continue;
        }
        struct stat info {};
        // What does not exist yet is made by the export as a folder of its own; what cannot
        // be looked at makes the export fail of itself.
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            walk.reason = errno;
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            if (!mayFollow(dir, info)) {
                walk.foreign = ForeignLink{reached / name, userName(info.st_uid)};
                break;
            }
            std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const ssize_t length = ::readlinkat(dir, name.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size() ||
                ++links > kMostLinks) {
                walk.reason = length < 0 ? errno : ELOOP; // or changed meanwhile
                break;
            }
            target.resize(static_cast<std::size_t>(length));
            const std::filesystem::path to = target;
            if (to.is_absolute()) {
                ::close(dir);
                dir = openRoot();
                reached = "/";
            }
            pushNames(to.is_absolute() ? to : "/" / to, names);
            continue;
        }
        const int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            walk.reason = errno;
        }
        ::close(dir);
        dir = next;
        reached = name == ".." ? reached.parent_path() : reached / name;
    }
    if (dir >= 0 && names.empty() && !walk.foreign && walk.reason == 0) {
        walk.folder = dir;
    } else if (dir >= 0) {
        ::close(dir);
    }
    if (walk.folder < 0 && walk.reason == 0) {
        walk.reason = walk.foreign ? EPERM : ENOENT;
    }
    return walk;
}

} // namespace

std::optional<ForeignLink> linkOfAnotherOnTheWay(const std::filesystem::path& folder) {
    Walk walk = walkTo(folder);
    if (walk.folder >= 0) {
        ::close(walk.folder);
    }
    return walk.foreign;
}

int openFolderChecked(const std::filesystem::path& folder) {
    const Walk walk = walkTo(folder);
    if (walk.folder < 0) {
        errno = walk.reason;
        return -1;
    }
    const int fd = ::openat(walk.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int reason = errno;
    ::close(walk.folder);
    errno = reason;
    return fd;
}

} // namespace adif2trovak

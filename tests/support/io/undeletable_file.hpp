#pragma once

// A file that the system will not let a program delete, made so with the parts of each system:
// on Linux an immutable file (only root may set the flag) or a folder without write permission
// (which binds every user but root); on Windows a file that another program holds open without
// sharing its deletion, or a read-only file.

#include <filesystem>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace adif2trovak::testing_support {

/// What makes an undeletable file deletable again; empty where the file could not be made
/// undeletable.
using MakeDeletable = std::function<void()>;

/// One way of this system to make a file undeletable.
struct UndeletableWay {
    const char* name;
    /// Makes `file` undeletable. Gives what undoes it, or nothing, with the reason in `whyNot`,
    /// where this way cannot be taken here.
    MakeDeletable (*make)(const std::filesystem::path& file, std::string& whyNot);
    bool fileAlone;     // only that file: the other files of its folder stay deletable
    const char* reason; // the system's reason for the refused deletion, in words (reasonText)
};

#ifdef _WIN32

/// Opens `file` as another program may (an editor, a web server): for reading and writing by
/// others, not for its deletion. Closing the handle makes the file deletable again.
inline MakeDeletable holdOpenWithoutDeleteSharing(const std::filesystem::path& file,
                                                  std::string& whyNot) {
    const HANDLE holder =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
        whyNot =
            "the file cannot be opened (Windows error " + std::to_string(::GetLastError()) + ")";
        return {};
    }
    return [holder] { ::CloseHandle(holder); };
}

/// Gives `file` the read-only attribute.
inline MakeDeletable makeReadOnly(const std::filesystem::path& file, std::string& whyNot) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(file.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
        whyNot = "the file cannot be made read-only (Windows error " +
                 std::to_string(::GetLastError()) + ")";
        return {};
    }
    return [file, attributes] { ::SetFileAttributesW(file.c_str(), attributes); };
}

inline const UndeletableWay kUndeletableWays[] = {
    {"held_open_without_delete_sharing", holdOpenWithoutDeleteSharing, true,
     "the file is in use by another program"},
    {"read_only_file", makeReadOnly, true, "Permission denied"},
};

#else

/// Sets or clears the immutable flag of `file`; false where the file system has no such flag
/// or the user may not set it.
inline bool setImmutable(const std::filesystem::path& file, bool immutable) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

/// Makes `file` immutable: not even root may delete it (or its name) then.
inline MakeDeletable makeImmutable(const std::filesystem::path& file, std::string& whyNot) {
    if (::geteuid() != 0) {
        whyNot = "only root can make a file immutable; run the tests as root";
        return {};
    }
    if (!setImmutable(file, true)) {
        whyNot = "this file system has no immutable files";
        return {};
    }
    return [file] { setImmutable(file, false); };
}

/// Takes the write permission off the folder of `file`: no file of it may be deleted then, by
/// any user but root.
inline MakeDeletable takeTheFoldersWritePermission(const std::filesystem::path& file,
                                                   std::string& whyNot) {
    if (::geteuid() == 0) {
        whyNot = "root may write any folder; this way is taken by the tests run as another user";
        return {};
    }
    const auto folder = file.parent_path();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    return [folder] {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    };
}

inline const UndeletableWay kUndeletableWays[] = {
    {"immutable", makeImmutable, true, "Operation not permitted"},
    {"folder_without_write_permission", takeTheFoldersWritePermission, false, "Permission denied"},
};

#endif

} // namespace adif2trovak::testing_support

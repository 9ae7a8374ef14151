// The identity of a folder on Windows: the volume serial number and the file ID of the deepest
// existing folder on its path, read from a handle of that folder. Every link and junction on
// the way is followed, as opening the path follows it.

#include "io/platform/file_system.hpp"
#include "io/platform/folder_identity.hpp"
#include "io/text/code_page.hpp"

#include <string>
#include <windows.h>

namespace adif2trovak {

namespace {

// A name as the file system compares it: letter case is ignored, so "WWW" and "www" below a
// folder that exists name the one folder that an export will make.
std::string comparedName(const std::filesystem::path& name) {
    const std::wstring& wide = name.native();
    std::wstring upper(wide.size(), L'\0');
    const int size = static_cast<int>(wide.size());
    const int mapped = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), size,
                                       upper.data(), size, nullptr, nullptr, 0);
    return pathUtf8(mapped == size ? std::filesystem::path(upper) : name);
}

} // namespace

std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder) {
    std::filesystem::path path = absolutePath(folder);
    std::string below;
    for (;;) {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS; reading its attributes needs no
        // other access, and sharing everything disturbs no one who has it open.
        const HANDLE handle =
            ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info{};
            const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
            ::CloseHandle(handle);
            if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return std::nullopt;
            }
            return FolderIdentity{
                info.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, below};
        }
        // Only a missing name is one that an export will make; "." and ".." below a missing
        // folder cannot be followed before it exists.
        const DWORD reason = ::GetLastError();
        const auto name = path.filename();
        if ((reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND) || name.empty() ||
            name == "." || name == ".." || path == path.parent_path()) {
            return std::nullopt;
        }
        below = below.empty() ? comparedName(name) : comparedName(name) + "/" + below;
        path = path.parent_path();
    }
}

} // namespace adif2trovak

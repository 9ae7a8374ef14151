// The links on the way to an output folder that another user may have planted, on Windows:
// symbolic links and junctions are judged by their owner.

#include "io/platform/foreign_links.hpp"
#include "io/platform/unique_handle.hpp"
#include "io/text/code_page.hpp"

#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

namespace adif2trovak {

namespace {

// A handle, closed when this goes.
using Handle = UniqueHandle<HANDLE, [](HANDLE handle) { return handle != INVALID_HANDLE_VALUE; },
                            ::CloseHandle>;

// The user this process runs as, into `user` (a TOKEN_USER); false when it cannot be told.
bool currentUser(std::vector<BYTE>& user) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    const bool told =
        size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return told;
}

// The account `sid` as "DOMAIN\name", or as its SID text where it has no name.
std::string accountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        const std::wstring account =
            domainLength != 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return pathUtf8(std::filesystem::path(account));
    }
    LPWSTR text = nullptr;
    if (::ConvertSidToStringSidW(sid, &text)) {
        const std::string shown = pathUtf8(std::filesystem::path(text));
        ::LocalFree(text);
        return shown;
    }
    return "unknown";
}

} // namespace

std::optional<ForeignLink> linkOfAnotherOnTheWay(const std::filesystem::path& folder) {
    std::vector<BYTE> user;
    const bool userKnown = currentUser(user);
    const PSID self = userKnown ? reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid : nullptr;
    const auto absolute = absolutePath(folder);
    // Each name's own entry, reached through the links before it, which were judged already.
    std::filesystem::path reached = absolute.root_path();
    for (const auto& name : absolute.relative_path()) {
        reached /= name;
        const DWORD attributes = ::GetFileAttributesW(reached.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            break; // made by the export, or a failure of its own
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            continue;
        }
        const Handle link(::CreateFileW(
            reached.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (link.get() != INVALID_HANDLE_VALUE &&
            ::GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
            tag.ReparseTag != IO_REPARSE_TAG_SYMLINK &&
            tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
            continue; // no link: a file kept in the cloud, a deduplicated one
        }
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool ownerKnown =
            link.get() != INVALID_HANDLE_VALUE &&
            ::GetSecurityInfo(link.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
        const bool trusted = ownerKnown && ((self != nullptr && ::EqualSid(owner, self)) ||
                                            ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                            ::IsWellKnownSid(owner, WinLocalSystemSid));
        const std::string ownerName = ownerKnown ? accountName(owner) : "unknown";
        if (descriptor != nullptr) {
            ::LocalFree(descriptor);
        }
        if (!trusted) {
            return ForeignLink{reached, ownerName};
        }
    }
    return std::nullopt;
}

} // namespace adif2trovak

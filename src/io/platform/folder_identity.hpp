#pragma once

// What a folder is, whatever path leads to it: two paths that reach one folder through links
// (a "www" linked to a web server's folder) have one identity.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace adif2trovak {

/// The identity of a folder that may not exist yet: the deepest folder on its path that exists,
/// named by the file system's own numbers (device and inode; on Windows the volume serial
/// number and the file ID), and the names below it, joined by '/', that the path goes on with.
/// Two paths with equal identities name, or will name once made, the same folder.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::string below; // empty when the folder itself exists
    bool operator==(const FolderIdentity&) const = default;
};

/// The identity of `folder` (relative to the working directory, or absolute; every link on the
/// way followed). Nothing when it cannot be told: a part of the path cannot be examined for
/// another reason than being missing, or the deepest existing part is not a folder.
std::optional<FolderIdentity> folderIdentity(const std::filesystem::path& folder);

} // namespace adif2trovak

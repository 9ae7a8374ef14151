#pragma once

// The old bucket files of an output folder deleted before an export in place writes its own:
// all of them or none, through the primitives of the file-system seam, the same on every
// platform and on the file systems of the tests.

#include "io/platform/file_system.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// The name of a hidden folder of the deletion's own in an output folder, before a unique part:
/// the old bucket files move into it, all of them or none, before any is deleted.
inline constexpr std::string_view kOldFilesPrefix = ".adif2trovak-old.";

/// Files deleted whose contents are freed later: their names are gone, and `freeSpace`, when
/// called (or dropped), gives back their space. Freeing the cached pages of large files takes
/// milliseconds that need not stand before the work that follows.
struct DeletedFiles {
    std::optional<FileError> failure; // the entry that could not be deleted, and why
    std::function<void()> freeSpace;  // empty: freed already
};

/// Deletes every entry of `folder` whose name ends in ".txt" in any letter case and that is
/// not a folder, all of them or none. A link is deleted as a link: what it points to is never
/// touched. Returns the entry that could not be deleted and why (the folder itself when it
/// cannot be listed); then every entry stays as it was. Nothing when all are gone.
/// While it works, a hidden folder of its own (kOldFilesPrefix and a unique part) stands in
/// `folder`; one that a killed process left there is removed when it holds nothing but files.
/// Where the device has no room for that folder, each file is first checked to be one the
/// system lets go, and only then are they deleted. Once `stopRequest` (when given) holds a
/// signal, it stops at the next entry: before the last entry has left the folder, every entry
/// is put back and the folder itself is returned with EINTR; after, what is left stays in the
/// hidden folder, which the next deletion removes.
std::optional<FileError> deleteTxtFiles(FileSystem& fileSystem, const std::filesystem::path& folder,
                                        const std::atomic<int>* stopRequest = nullptr);

/// The same as deleteTxtFiles, except that the space of the files deleted may stay taken until
/// `freeSpace` of the result is called (where the file system holds a deleted file's contents
/// while a handle of it is open; else they are freed at once).
DeletedFiles deleteTxtFilesFreeingLater(FileSystem& fileSystem, const std::filesystem::path& folder,
                                        const std::atomic<int>* stopRequest = nullptr);

/// Removes the hidden folders (kOldFilesPrefix and a unique part) among `entries`, the entries
/// of `folder`, that a deletion left when its process was killed, each only when it holds
/// nothing but files (links deleted as links). What cannot be removed stays. The folder is
/// opened only when `entries` holds such a folder.
void removeLeftoverFolders(FileSystem& fileSystem, const std::filesystem::path& folder,
                           const std::vector<FolderEntry>& entries);

} // namespace adif2trovak

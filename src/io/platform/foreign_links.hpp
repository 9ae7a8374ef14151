#pragma once

// The links on the way to a folder that the machine's own file system would follow, judged by
// who may have made them: what the platform's file system offers as
// FileSystem::foreignLinkOnTheWay.

#include "io/platform/file_system.hpp"

#include <filesystem>
#include <optional>

namespace adif2trovak {

/// The first link on the way to `folder` (each name of its absolute path, from the root, and
/// each name that a link followed leads to) that another user may have planted: see
/// FileSystem::foreignLinkOnTheWay. Nothing when every link may be followed. The walk ends
/// where a name does not exist (the export makes the rest as folders of its own) or cannot be
/// looked at (the export then fails of itself).
std::optional<ForeignLink> linkOfAnotherOnTheWay(const std::filesystem::path& folder);

#ifndef _WIN32
/// Opens the folder `folder` for reading by the walk that judges its links: each name opened
/// from the folder before it without following a link, each link judged before it is followed.
/// What the descriptor names is the folder that was checked, whatever is swapped in later.
/// -1 with errno when it cannot be opened (EPERM for a link that may not be followed).
int openFolderChecked(const std::filesystem::path& folder);
#endif

} // namespace adif2trovak

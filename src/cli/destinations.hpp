#pragma once

// Where the exports of one command line write: each FILE's app folder and the output folders
// below it, and the checks that no two exports write one folder and that none writes among
// the system's own folders.

#include "cli/options.hpp"
#include "io/platform/folder_identity.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace adif2trovak {

/// FILE "-": the log comes on standard input.
bool isStandardInput(const std::filesystem::path& file);

/// Whether FILE is a stream, whose text has no size until it ends: standard input, a pipe, a
/// FIFO, a terminal or another special file (/dev/stdin and <(...) name one of these).
bool isStream(const std::filesystem::path& file);

/// The app folder of `file`: `folder` when given, else the folder that holds the file; as the
/// file system knows it, symbolic links resolved, so that two names of one folder are one.
std::filesystem::path appFolderOf(const std::filesystem::path& file,
                                  const std::optional<std::filesystem::path>& folder);

/// The usage error of a FILE whose app folder cannot be its own folder (standard input, a
/// FILE among the system's folders /dev, /proc, /sys) when no --dir is given; nothing when it
/// can.
std::optional<std::string> needsDir(const std::filesystem::path& file, const Options& options);

/// The app folders of the FILEs of `options`, in their order, and the usage error of two
/// exports that would write one folder (an export empties its folder first, so the second
/// would lose the first one's files), output folders told apart by what they are so that
/// links that join two are seen.
struct Destinations {
    std::vector<std::filesystem::path> appFolders;
    std::optional<std::string> usageError;
};
Destinations planDestinations(const Options& options);

} // namespace adif2trovak

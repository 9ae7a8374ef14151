#pragma once

// What the window opens when it is given a path (on its command line, or dropped on it): the
// app folder and, when the path names a file, that file.

#include <filesystem>
#include <optional>

namespace adif2trovak {

/// The app folder and the file that opening a path gives.
struct OpenedPath {
    /// The folder that exports read from and write below.
    std::filesystem::path appFolder;
    /// The file that exports read by its exact path; none when a folder was opened.
    std::optional<std::filesystem::path> file;
};

/// Opening `path`, relative to the working directory or absolute, in the system's own spelling
/// (any name the file system allows). A folder (one that exists, or a path that ends in a
/// separator) becomes the app folder itself. Anything else is the file to open, whether it
/// exists or not, and its folder becomes the app folder. Both come back absolute; where the
/// working directory cannot be read, `path` is taken as it is.
OpenedPath openedPath(const std::filesystem::path& path);

} // namespace adif2trovak

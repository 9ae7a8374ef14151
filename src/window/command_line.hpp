#pragma once

// The window program's command line: `adif2trovak [--help] [--version] [--] [FILE]`, the same
// for the Qt window and the native Windows window.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// What the command line asks of the window program.
struct WindowCommandLine {
    enum class Action {
        Open,    // show the window, on `file` when there is one
        Help,    // print the usage and end
        Version, // print the version and end
        Error,   // print `error` and a hint to the usage, end with status 2
    };
    Action action = Action::Open;
    std::optional<std::filesystem::path> file; // the ADIF file to open, as given
    std::string error;                         // what is wrong with the command line (UTF-8)
};

/// Reads the arguments that follow the program's name, each in the system's own spelling (bytes
/// on Linux, UTF-16 on Windows), so that a file of any name comes through as it is. `--help` or
/// `--version` anywhere before `--` win over any mistake; after `--` every argument is a file.
/// More than one file, or an option other than these, is a usage error. On Windows "/?" is
/// `--help` too.
WindowCommandLine parseWindowCommandLine(const std::vector<std::filesystem::path>& args);

/// The usage text that `--help` prints, ending with a line end. `appFolderWithoutFile` says which
/// folder is the app folder when no FILE is given ("the working directory").
std::string windowUsage(std::string_view appFolderWithoutFile);

/// What the window program tells instead of showing its window.
struct WindowProgramReply {
    std::string text;   // UTF-8, ending with a line end
    bool error = false; // a usage error: told on the error stream
    int exitStatus = 0; // 0, or 2 after a usage error
};

/// The reply to `commandLine` when it asks for help, the version (`version`, as "1.0") or is
/// wrong; nothing when the window is to be shown. `appFolderWithoutFile` as for windowUsage.
std::optional<WindowProgramReply> replyWithoutWindow(const WindowCommandLine& commandLine,
                                                     std::string_view version,
                                                     std::string_view appFolderWithoutFile);

} // namespace adif2trovak

#pragma once

// The window program's command line: `adif2trovak [--help] [--version] [--] [FILE]`.

#include <filesystem>
#include <optional>
#include <string>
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
    std::optional<std::filesystem::path> file; // the ADIF file to open, bytes as given
    std::string error;                         // what is wrong with the command line
};

/// Reads the arguments that follow the program's name. `--help` or `--version` anywhere before
/// `--` win over any mistake; after `--` every argument is a file. More than one file, or an
/// option other than these, is a usage error.
WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args);

/// The usage text that `--help` prints, ending with a line end.
std::string windowUsage();

} // namespace adif2trovak

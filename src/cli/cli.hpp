#pragma once

// The command-line front end: the same export as the window's buttons, messages on the error
// stream.

#include "io/platform/file_system.hpp"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace adif2trovak {

/// Exit status of the command-line front end.
enum class CliExit : int {
    Ok = 0,     // every export read its whole file after a header
    Failed = 1, // a file could not be opened, had no "<EOH>", a run failed, the --dir folder
                // cannot be used, or the summary could not be written
    Usage = 2,  // the command line could not be understood
    // 128 + the signal's number: a stop signal (SIGINT, SIGTERM, SIGHUP) ended it early, with
    // the files of the export it stopped holding the records the message names
    Interrupted = 128,
};

/// The exit status of a stop by `signal`: 128 + its number, as a shell tells it.
inline CliExit stoppedBy(int signal) {
    return static_cast<CliExit>(static_cast<int>(CliExit::Interrupted) + signal);
}

/// Runs the command line `args` (UTF-8, without the program name): converts each FILE, a path
/// taken as it is, into the LOG1 and/or LOG2 bucket files below the folder that holds it (or
/// --dir FOLDER), through `fileSystem`. Messages go to `err`, each line behind
/// "adif2trovak-cli: "; the summary goes to `out`. `errIsTerminal` turns on the progress line.
/// `in` is standard input, read to its end for the FILE "-" (none: that FILE cannot be read).
/// `--help` explains the rest.
CliExit runCli(FileSystem& fileSystem, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err, bool errIsTerminal = false, std::istream* in = nullptr);

} // namespace adif2trovak

#pragma once

// The command-line front end: the same export as the window's buttons, messages on the error
// stream.

#include <ostream>
#include <string>
#include <vector>

namespace adif2trovak {

/// Exit status of the command-line front end.
enum class CliExit : int {
    Ok = 0,     // every export read its whole file after a header
    Failed = 1, // a file could not be opened, had no "<EOH>", or a run failed
    Usage = 2,  // the command line could not be understood
};

/// Runs the command line `args` (without the program name): converts FILE (default
/// "adif.txt") in FOLDER (default: the working directory) into the LOG1 and/or LOG2 bucket
/// files. The run's messages go to `err`, the summary to `out`. `errIsTerminal` turns on the
/// progress line.
CliExit runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool errIsTerminal = false);

} // namespace adif2trovak

/*
 * Turns the window program's arguments into one action: open, help, version or error. It keeps at
 * most one FILE for the window to open. Options are judged in a single pass, and the file count is
 * checked after it.
 */
#include "ui/command_line.hpp"

namespace adif2trovak {

WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommandLine result;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // Once "--" has been seen, every argument is a file, a later "--" included. A lone "-" is
        // a file too.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Help returns at once and drops any earlier error or files.
            return {WindowCommandLine::Action::Help, std::nullopt, {}};
        } else if (arg == "--version") {
            result.action = WindowCommandLine::Action::Version;
        } else if (result.error.empty()) {
            result.error = "unknown option '" + arg + "'";
        }
    }
    // Version is returned before the file count is checked, so "--version a b" still prints the
    // version.
    if (result.action == WindowCommandLine::Action::Version) {
        return result;
    }
    // For example, "a b" gives "one FILE at most, 2 given".
    if (result.error.empty() && files.size() > 1) {
        result.error = "one FILE at most, " + std::to_string(files.size()) + " given";
    }
    if (!result.error.empty()) {
        result.action = WindowCommandLine::Action::Error;
    } else if (!files.empty()) {
        result.file = files.front();
    }
    return result;
}

std::string windowUsage() {
    return "Usage: adif2trovak [FILE]\n"
           "\n"
           "Shows the window that converts an ADIF log into the text files of the Trovak\n"
           "Internet Log. Started with FILE, the window opens that log: its folder becomes the\n"
           "app folder, which receives www/log1 and www/log2, and the file-name box shows its\n"
           "name. Without FILE the app folder is the working directory and the box shows\n"
           "\"adif.txt\". A file dropped on the window is opened the same way.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "      --         end of options: what follows is FILE\n";
}

} // namespace adif2trovak

/*
 * Turns the window program's arguments into one action and at most one file, then into the text
 * and exit status given instead of the window. Arguments stay paths in the system's own encoding;
 * only the error text is converted to UTF-8. replyWithoutWindow returns nothing only for
 * Action::Open.
 */
#include "window/command_line.hpp"

#include "io/text/code_page.hpp"

#include <algorithm>

namespace adif2trovak {

namespace {

// True when `arg` is exactly the ASCII text `option`, whatever the width of the system's
// characters.
bool is(const std::filesystem::path& arg, std::string_view option) {
    // Each native character is compared with the byte's unsigned value, and the two ranges must
    // have equal lengths, so a longer argument or a character above 127 never matches.
    const auto& text = arg.native();
    return std::equal(
        text.begin(), text.end(), option.begin(), option.end(),
        [](auto character, char ascii) { return character == static_cast<unsigned char>(ascii); });
}

bool isOption(const std::filesystem::path& arg) {
    const auto& text = arg.native();
    // A lone "-" or an empty argument counts as a file, not an option.
    return !text.empty() && text.front() == '-' && !is(arg, "-");
}

// "/?" asks a Windows program for its help; no file can have that name there. Elsewhere it is
// the file "?" of the root folder.
bool isWindowsHelp([[maybe_unused]] const std::filesystem::path& arg) {
#ifdef _WIN32
    return is(arg, "/?");
#else
    return false;
#endif
}

} // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::filesystem::path>& args) {
    WindowCommandLine result;
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (const std::filesystem::path& arg : args) {
        // Before "--", "/?" asks for help at once; after it, "/?" is taken as a file.
        if (!optionsEnded && isWindowsHelp(arg)) {
            return {WindowCommandLine::Action::Help, std::nullopt, {}};
        }
        if (optionsEnded || !isOption(arg)) {
            files.push_back(arg);
        } else if (is(arg, "--")) {
            optionsEnded = true;
        } else if (is(arg, "--help") || is(arg, "-h")) {
            // Help returns at once, dropping any earlier error, version request or files.
            return {WindowCommandLine::Action::Help, std::nullopt, {}};
        } else if (is(arg, "--version")) {
            result.action = WindowCommandLine::Action::Version;
        } else if (result.error.empty()) {
            result.error = "unknown option '" + pathUtf8(arg) + "'";
        }
    }
    // Version wins over option errors and the file count, but a later --help still wins over it,
    // since help returns from inside the loop.
    if (result.action == WindowCommandLine::Action::Version) {
        return result;
    }
    // Reported only when no option error came first; for example "a b c" gives "one FILE at most,
    // 3 given".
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

std::string windowUsage(std::string_view appFolderWithoutFile) {
    return "Usage: adif2trovak [FILE]\n"
           "\n"
           "Shows the window that converts an ADIF log into the text files of the Trovak\n"
           "Internet Log. Started with FILE, the window opens that log: its folder becomes the\n"
           "app folder, which receives www/log1 and www/log2, and the file-name box shows its\n"
           "name. Without FILE the app folder is " +
           std::string(appFolderWithoutFile) +
           " and the box shows\n"
           "\"adif.txt\". A file dropped on the window is opened the same way.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "      --         end of options: what follows is FILE\n";
}

std::optional<WindowProgramReply> replyWithoutWindow(const WindowCommandLine& commandLine,
                                                     std::string_view version,
                                                     std::string_view appFolderWithoutFile) {
    using Action = WindowCommandLine::Action;
    switch (commandLine.action) {
    case Action::Help:
        return WindowProgramReply{windowUsage(appFolderWithoutFile), false, 0};
    case Action::Version:
        return WindowProgramReply{"adif2trovak " + std::string(version) + "\n", false, 0};
    // A usage error ends with status 2 and is flagged so the caller shows it as an error; help and
    // version end with 0.
    case Action::Error:
        return WindowProgramReply{"adif2trovak: " + commandLine.error +
                                      "\nTry 'adif2trovak --help' for more information.\n",
                                  true, 2};
    // Open has no reply, so the caller goes on to show the window.
    case Action::Open:
        break;
    }
    return std::nullopt;
}

} // namespace adif2trovak

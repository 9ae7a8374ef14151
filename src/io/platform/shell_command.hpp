#pragma once

// A command of the user's own, run through the system's shell (/bin/sh -c on POSIX systems,
// cmd /c on Windows) in its own process group (a job on Windows), so that it and everything it
// starts can be stopped together.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace adif2trovak {

/// What to run, and where.
struct ShellCommand {
    std::string command;                 // the shell's text, UTF-8, passed on as it is
    std::filesystem::path workingFolder; // where it runs
    // Added to the program's own environment (replacing a variable of the same name); names
    // and values UTF-8.
    std::vector<std::pair<std::string, std::string>> environment;
    std::chrono::milliseconds timeout{300000}; // then it is stopped
    std::chrono::milliseconds grace{5000};     // from the polite stop to the forced one
};

/// How a command ended.
struct ShellCommandResult {
    enum class Ended {
        Exited,     // `code` is its exit status
        Signalled,  // `code` is the signal that ended it (POSIX systems)
        NotStarted, // `code` is the system's reason (an errno value, or a negated Win32 code)
        TimedOut,   // it ran past the timeout and was stopped
        Stopped,    // a stop signal of the program's (`code`) was passed on and it ended
    };
    Ended ended = Ended::NotStarted;
    int code = 0;
    /// Exited with status 0.
    bool succeeded() const { return ended == Ended::Exited && code == 0; }
};

/// Runs `command` and waits for it to end. Its standard input is empty (/dev/null, NUL); its
/// standard output and standard error both go to the program's standard error. It runs in a
/// process group (a job) of its own: past the timeout, SIGTERM goes to the group (on Windows
/// the job is terminated), and SIGKILL after the grace time. Once `stopRequest` (when given)
/// holds a signal, that signal is passed on to the group (on Windows the job is terminated) and
/// the command is waited for as after a timeout. The command text reaches the shell as one
/// argument; nothing else of the program's reaches its command line.
ShellCommandResult runShellCommand(const ShellCommand& command,
                                   const std::atomic<int>* stopRequest = nullptr);

} // namespace adif2trovak

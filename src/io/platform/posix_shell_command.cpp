#include "io/platform/shell_command.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace adif2trovak {

namespace {
// The program's environment with `added` set over it, as "NAME=value" texts.
std::vector<std::string>
environmentWith(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& [addedName, value] : added) {
            replaced = replaced || addedName == name;
        }
        if (!replaced) {
            variables.emplace_back(variable);
        }
    }
    for (const auto& [name, value] : added) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

// Spawn attributes and file actions, released however the spawn goes.
struct Spawning {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    Spawning() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~Spawning() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    Spawning(const Spawning&) = delete;
    Spawning& operator=(const Spawning&) = delete;
};
} // namespace

ShellCommandResult runShellCommand(const ShellCommand& command,
                                   const std::atomic<int>* stopRequest) {
    using Ended = ShellCommandResult::Ended;
    Spawning spawning;
    // A group of its own, so that all it starts can be stopped at once; the signals that the
    // program catches or blocks are the command's defaults again.
    sigset_t none;
    sigemptyset(&none);
    sigset_t caught;
    sigemptyset(&caught);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        sigaddset(&caught, signal);
    }
    posix_spawnattr_setpgroup(&spawning.attributes, 0);
    posix_spawnattr_setsigmask(&spawning.attributes, &none);
    posix_spawnattr_setsigdefault(&spawning.attributes, &caught);
    posix_spawnattr_setflags(&spawning.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                       POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&spawning.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawning.actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&spawning.actions, command.workingFolder.c_str());

    std::vector<std::string> variables = environmentWith(command.environment);
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string shell = "/bin/sh";
    std::string dashC = "-c";
    std::string text = command.command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};

    // The working folder is looked at before the spawn: where the child is a copy of the
    // program rather than a shared start (under an emulator such as qemu-user), a change of
    // folder that fails in it ends it with 127 and its reason would be lost.
    struct stat folder {};
    if (::stat(command.workingFolder.c_str(), &folder) != 0) {
        return {Ended::NotStarted, errno};
    }
    if (!S_ISDIR(folder.st_mode)) {
        return {Ended::NotStarted, ENOTDIR};
    }

    pid_t child = 0;
    const int spawned = posix_spawn(&child, shell.c_str(), &spawning.actions, &spawning.attributes,
                                    argv, envp.data());
    if (spawned != 0) {
        return {Ended::NotStarted, spawned};
    }
    const auto started = std::chrono::steady_clock::now();
    // Polled: the stop request is a flag, and a child's end makes no event that a flag can
    // wait on together with it. A tenth of a second is nothing beside an upload.
    constexpr auto kPoll = std::chrono::milliseconds(20);
    std::optional<Ended> stoppedAs;
    int passedOn = 0;
    std::chrono::steady_clock::time_point forceAt{};
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (stoppedAs) {
                return {*stoppedAs, passedOn};
            }
            if (WIFSIGNALED(status)) {
                return {Ended::Signalled, WTERMSIG(status)};
            }
            return {Ended::Exited, WEXITSTATUS(status)};
        }
        if (ended < 0 && errno != EINTR) {
            return {Ended::NotStarted, errno};
        }
        const auto now = std::chrono::steady_clock::now();
        if (!stoppedAs) {
            const int signal =
                stopRequest != nullptr ? stopRequest->load(std::memory_order_relaxed) : 0;
            if (signal != 0) {
                stoppedAs = Ended::Stopped;
                passedOn = signal;
            } else if (now - started >= command.timeout) {
                stoppedAs = Ended::TimedOut;
                passedOn = SIGTERM;
            }
            if (stoppedAs) {
                ::kill(-child, passedOn);
                forceAt = now + command.grace;
            }
        } else if (now >= forceAt) {
            ::kill(-child, SIGKILL);
            forceAt = now + std::chrono::hours(24);
        }
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace adif2trovak

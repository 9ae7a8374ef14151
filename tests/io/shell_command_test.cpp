// A command run through /bin/sh in a process group of its own: past its timeout the whole group
// is stopped, and a stop signal of the program's is passed on to it.

#include "io/platform/shell_command.hpp"
#include "io/platform/stop_signals.hpp"
#include "temp_app_folder.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace adif2trovak {
namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::TempAppFolder;
using Ended = ShellCommandResult::Ended;

// Past the timeout the whole group goes: a command that left a process in the background (an
// upload that forked) leaves nothing running.
TEST(ShellCommand, ATimeoutStopsWhatTheCommandStartedToo) {
    TempAppFolder app;
    app.write("www/.keep", "");
    const ShellCommandResult result = runShellCommand(
        {"sleep 30 & echo $! > ../background; wait", app.path() / "www", {}, 1s, 1s});
    EXPECT_EQ(result.ended, Ended::TimedOut);
    const std::string pid = readFile(app.path() / "background");
    ASSERT_FALSE(pid.empty());
    // Gone, or a zombie that its new parent has yet to reap; never still sleeping.
    bool running = true;
    for (int i = 0; i < 200 && running; ++i) {
        const std::string stat = readFile("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
        running = !stat.empty() && stat.find(") Z") == std::string::npos;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(running) << "the background process " << pid << " still runs";
}

// A real stop signal to the program, caught as the program catches it, reaches the command's
// whole group as the same signal, and the command is waited for.
TEST(ShellCommand, AStopSignalIsPassedOnToTheCommand) {
    TempAppFolder app;
    app.write("www/.keep", "");
    const StopSignals stopSignals;
    std::thread signaller([&] {
        // Once the command is ready for the signal.
        for (int i = 0; i < 500 && !std::filesystem::exists(app.path() / "ready"); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ::kill(::getpid(), SIGTERM);
    });
    const auto started = std::chrono::steady_clock::now();
    const ShellCommandResult result = runShellCommand(
        {"trap 'echo TERM > ../heard; exit 0' TERM; touch ../ready; while :; do sleep 0.05; done",
         app.path() / "www",
         {},
         60s,
         5s},
        &stopSignals.flag());
    signaller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(result.ended, Ended::Stopped);
    EXPECT_EQ(result.code, SIGTERM);
    EXPECT_EQ(readFile(app.path() / "heard"), "TERM\n");
    EXPECT_EQ(stopSignals.caught(), SIGTERM);
}

} // namespace
} // namespace adif2trovak

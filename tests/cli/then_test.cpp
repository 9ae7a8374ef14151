// The command of --then, run through /bin/sh by the parts of the system: how it ends and how
// that is told, what it finds in its environment. (The shell command's timeout and stop signal
// are io's: tests/io.)

#include "cli/then_command.hpp"
#include "io/platform/shell_command.hpp"
#include "row_names.hpp"
#include "temp_app_folder.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::TempAppFolder;
using Ended = ShellCommandResult::Ended;

struct EndCase {
    const char* name;
    const char* command;
    Ended ended;
    int code;
    const char* said; // by runThenCommand; "" when it succeeded
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

const EndCase kEnds[] = {
    {"succeeds", "true", Ended::Exited, 0, ""},
    {"exit_status", "exit 3", Ended::Exited, 3,
     "the command of --then failed: it exited with status 3"},
    {"signal", "kill -KILL $$", Ended::Signalled, SIGKILL,
     "the command of --then failed: it was ended by signal 9"},
    // Its standard input is empty: a command that reads it ends at once.
    {"reads_empty_input", "test -z \"$(cat)\"", Ended::Exited, 0, ""},
    // Past the timeout the whole group is stopped, what it started in the background too.
    {"timeout", "sleep 30 & sleep 30", Ended::TimedOut, SIGTERM,
     "the command of --then ran longer than --then-timeout (1 s) and was stopped"},
};

class ThenCommandEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ThenCommandEnd, IsToldAsItEnded) {
    const EndCase& c = GetParam();
    TempAppFolder app;
    app.write("www/.keep", "");
    const auto started = std::chrono::steady_clock::now();
    const ShellCommandResult result = runShellCommand({c.command, app.path() / "www", {}, 1s, 1s});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(result.ended, c.ended);
    EXPECT_EQ(result.code, c.code);

    std::string said;
    const bool ok = runThenCommand(c.command, 1s, app.path() / "www", {}, nullptr,
                                   [&](std::string_view text) { said += text; });
    EXPECT_EQ(ok, std::string(c.said).empty());
    EXPECT_EQ(said, c.said);
}

INSTANTIATE_TEST_SUITE_P(Then, ThenCommandEnd, testing::ValuesIn(kEnds), testing_support::rowName);

TEST(ThenCommand, ThatCannotStartIsToldWithTheReason) {
    TempAppFolder app;
    std::string said;
    EXPECT_FALSE(runThenCommand("true", 1s, app.path() / "no-www", {}, nullptr,
                                [&](std::string_view text) { said += text; }));
    EXPECT_EQ(said, "the command of --then could not be started: No such file or directory");
}

// It runs in www and finds the folder and each layout's status and records there; a layout
// not exported is "none".
TEST(ThenCommand, FindsWwwAndEachLayoutInItsEnvironment) {
    TempAppFolder app;
    app.write("www/.keep", "");
    ExportReport log1;
    log1.outcome = ExportOutcome::Completed;
    log1.recordsWritten = 1234;
    const ShellCommandResult result = runShellCommand(
        {"{ pwd; env | grep '^ADIF2TROVAK_' | sort; } > ../env.txt", app.path() / "www",
         thenEnvironment(app.path() / "www", {{Layout::Log1, log1}}), 10s, 1s});
    ASSERT_TRUE(result.succeeded());
    const std::string www = std::filesystem::canonical(app.path() / "www").string();
    EXPECT_EQ(readFile(app.path() / "env.txt"),
              www +
                  "\nADIF2TROVAK_LOG1_RECORDS=1234\nADIF2TROVAK_LOG1_STATUS=completed\n"
                  "ADIF2TROVAK_LOG2_RECORDS=0\nADIF2TROVAK_LOG2_STATUS=none\n"
                  "ADIF2TROVAK_WWW=" +
                  (app.path() / "www").string() + "\n");
}

} // namespace
} // namespace adif2trovak

// The window program's command line, the same for the Qt and the Windows window.

#include "io/text/code_page.hpp"
#include "row_names.hpp"
#include "window/command_line.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;
using Action = WindowCommandLine::Action;

// One row of the table: the arguments given and what parseWindowCommandLine must return for them,
// with name used as the row's test name through testing_support::rowName.
struct ParseCase {
    const char* name;
    std::vector<const char*> args; // UTF-8
    Action action;
    // An empty string here means the parse must leave file as std::nullopt.
    const char* file;  // UTF-8; empty: none
    // An empty string means parsed.error must be empty; otherwise the message only has to contain
    // this text.
    const char* error; // a part of the message; empty: none
};

// Help and version win wherever they stand, even after unknown options or files; "--" ends
// options, so later arguments are files even if they look like options; "/?" asks for help only on
// Windows.
const ParseCase kParseCases[] = {
    {"nothing", {}, Action::Open, "", ""},
    {"a_file", {"logs/My Log.adi"}, Action::Open, "logs/My Log.adi", ""},
    {"a_file_of_any_script",
     {"\xd0\xb6\xd1\x83\xd1\x80.adi"},
     Action::Open,
     "\xd0\xb6\xd1\x83\xd1\x80.adi",
     ""},
    {"a_dash_alone_is_a_file", {"-"}, Action::Open, "-", ""},
    {"options_end_at_two_dashes", {"--", "--help"}, Action::Open, "--help", ""},
    {"help_wins", {"a", "b", "--bogus", "-h"}, Action::Help, "", ""},
    {"long_help", {"--help"}, Action::Help, "", ""},
    {"version", {"log.adi", "--version"}, Action::Version, "", ""},
    {"unknown_option", {"--bogus", "log.adi"}, Action::Error, "", "'--bogus'"},
    {"unknown_option_of_any_script", {"--\xc3\xa4"}, Action::Error, "", "'--\xc3\xa4'"},
    {"two_files", {"a.adi", "--", "b.adi"}, Action::Error, "", "2 given"},
#ifdef _WIN32
    {"windows_help", {"log.adi", "/?"}, Action::Help, "", ""},
    {"windows_help_after_two_dashes_is_a_file", {"--", "/?"}, Action::Open, "/?", ""},
#else
    {"a_file_in_the_root", {"/?"}, Action::Open, "/?", ""},
#endif
};

class WindowCommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(WindowCommandLineParse, GivesTheActionTheFileAndTheMistake) {
    const ParseCase& c = GetParam();
    std::vector<std::filesystem::path> args;
    for (const char* arg : c.args) {
        // Arguments go through utf8Path, as the expected file does below, so non-ASCII names
        // compare as the same path.
        args.push_back(utf8Path(arg));
    }

    const WindowCommandLine parsed = parseWindowCommandLine(args);

    EXPECT_EQ(parsed.action, c.action);
    // The expected file is std::nullopt for an empty entry, else the entry converted like the
    // arguments.
    EXPECT_EQ(parsed.file, *c.file == '\0' ? std::nullopt : std::optional(utf8Path(c.file)));
    // find of an empty string returns 0, so rows with no error always pass here and the next check
    // demands an empty message.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.empty(), *c.error == '\0') << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(WindowCommandLine, WindowCommandLineParse, testing::ValuesIn(kParseCases),
                         testing_support::rowName);

TEST(WindowCommandLine, HelpVersionAndMistakesAreAnsweredWithoutTheWindow) {
    // Parses the arguments and asks for a reply without the window, giving "1.0" as the version
    // and the phrase the usage text uses for the app folder.
    const auto reply = [](std::vector<std::filesystem::path> args) {
        return replyWithoutWindow(parseWindowCommandLine(args), "1.0", "the working directory");
    };

    // A plain file needs no reply, so the window opens.
    EXPECT_EQ(reply({"log.adi"}), std::nullopt);

    const auto help = reply({"--help"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->text.starts_with("Usage: adif2trovak [FILE]\n")) << help->text;
    EXPECT_NE(help->text.find("Without FILE the app folder is the working directory and the box "
                              "shows\n\"adif.txt\"."),
              std::string::npos)
        << help->text;
    // The help reply is exactly windowUsage with the same phrase.
    EXPECT_EQ(help->text, windowUsage("the working directory"));
    EXPECT_FALSE(help->error);
    EXPECT_EQ(help->exitStatus, 0);

    const auto version = reply({"--version"});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, "adif2trovak 1.0\n");
    EXPECT_FALSE(version->error);
    EXPECT_EQ(version->exitStatus, 0);

    // Two files are a mistake: an error reply pointing to --help, with exit status 2 where help
    // and version give 0.
    const auto mistake = reply({"a.adi", "b.adi"});
    ASSERT_TRUE(mistake);
    EXPECT_EQ(mistake->text, "adif2trovak: one FILE at most, 2 given\n"
                             "Try 'adif2trovak --help' for more information.\n");
    EXPECT_TRUE(mistake->error);
    EXPECT_EQ(mistake->exitStatus, 2);
}

} // namespace
} // namespace adif2trovak

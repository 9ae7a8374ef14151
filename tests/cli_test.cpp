/*
 * Tests the command-line front end by calling runCli with argument lists and capturing both of its
 * output streams. Each test then checks the exit status, the summary lines on standard output, the
 * messages on standard error and the bucket files left in temporary folders. Successful runs print
 * one summary per layout and an end message per layout. Failing files give Failed with their
 * message. Bad arguments give Usage with a single line, the help hint and nothing on standard
 * output. The failure and usage cases are table-driven and named by their name field.
 */
#include "cli/cli.hpp"
#include "row_names.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sstream>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::fileNames;
using testing_support::TempAppFolder;

// The whole outcome of one run: its exit code and everything it wrote to each stream.
struct CliRun {
    CliExit status;
    std::string out;
    std::string err;
};

// Fresh string streams per call keep each test's output apart; args holds only the arguments, with
// no program name.
CliRun runWith(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const CliExit status = runCli(args, out, err);
    return {status, out.str(), err.str()};
}

// A complete record whose call begins with Q, so it lands in the bucket file Q.txt of each layout.
const std::string kRecord = "<CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n";

// Printed to standard error once at the end of each layout's export.
const std::string kEndMessage = "adif2trovak-cli: END OF ADIF2TROvak EXPORT\n"
                                "adif2trovak-cli: new path [...\\www\\log1 and log2] with your "
                                "data\n";

// With no --layout both layouts run, each into its own folder under www beside the ADIF file, so
// the summary and the end message each appear twice.
TEST(Cli, ConvertsBothLayoutsAndSummarises) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord + kRecord);
    const CliRun run = runWith({(app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_EQ(run.out, "LOG1: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log1").string() +
                           "\nLOG2: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log2").string() + "\n");
    EXPECT_EQ(run.err, kEndMessage + kEndMessage);
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"), std::vector<std::string>{"Q.txt"});
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), std::vector<std::string>{"Q.txt"});
}

// Record 2 has no CALL (Error - 1), record 3 a six-digit date (Error - 20), record 4 no TIME_ON
// (Error - 49). All four are still written, and the summary counts each error code.
TEST(Cli, NamesRejectedRecordsAndCountsThemByCode) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord +
                              "<NAME:3>ANN<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:6>qq2bb/<QSO_DATE:6>240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    // The layout value may follow as a separate argument.
    const CliRun run = runWith({"--layout", "log2", (app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_NE(run.err.find("adif2trovak-cli: record 2 (no call): Error - 1\n"
                           "adif2trovak-cli: record 3 (QQ2BB/): Error - 20\n"
                           "adif2trovak-cli: record 4 (QQ3CC): Error - 49\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("LOG2: 4 records written to 2 bucket files in " +
                           (app.path() / "www" / "log2").string() +
                           "; record errors: 1 x Error - 1, 1 x Error - 20, 1 x Error - 49\n"),
              std::string::npos)
        << run.out;
}

// --dir puts www below the given folder, not beside the ADIF file. A single layout leaves log1
// uncreated.
TEST(Cli, OneLayoutBelowTheDirFolder) {
    TempAppFolder app;
    app.write("logs/My Log.adi", "<EOH>\r\n" + kRecord);
    const CliRun run = runWith({"--layout=log2", "--dir=" + app.path().string(),
                                (app.path() / "logs" / "My Log.adi").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www" / "log1"));
    EXPECT_FALSE(std::filesystem::exists(app.path() / "logs" / "www"));
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), std::vector<std::string>{"Q.txt"});
}

// With -q the per-record error lines are not printed, but the failure of the file without a header
// is. One failing file makes the whole run Failed, while the good file is still converted into its
// own www folder.
TEST(Cli, QuietPrintsOnlyFailuresAndTheSummary) {
    TempAppFolder app;
    app.write("good/adif.txt",
              "<EOH>\r\n" + kRecord + "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    app.write("bad/adif.txt", "<CALL:5>QQ1AA<EOR>\r\n");
    const CliRun run =
        runWith({"-q", "--layout", "log1", (app.path() / "good" / "adif.txt").string(),
                 (app.path() / "bad" / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_EQ(run.err, "adif2trovak-cli: SORRY NO <EOH> HEADER IN ADIF FILE\n");
    EXPECT_EQ(run.out, "LOG1: 2 records written to 1 bucket file in " +
                           (app.path() / "good" / "www" / "log1").string() +
                           "; record errors: 1 x Error - 49\n" +
                           "LOG1: 0 records written to 0 bucket files in " +
                           (app.path() / "bad" / "www" / "log1").string() + " (no <EOH> header)\n");
}

// The version macro joins the literal by string concatenation.
TEST(Cli, VersionNamesTheProgram) {
    const CliRun run = runWith({"--version"});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_EQ(run.out, "adif2trovak-cli " ADIF2TROVAK_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

struct FailureCase {
    const char* name;
    // With nullptr the file is never written, so opening it fails.
    const char* adif; // nullptr: no file
    const char* message;
};

// The last case stops after record 1 because a control character as the bucket character cannot
// name a file. The message shows that character escaped as \x01.
constexpr FailureCase kFailures[] = {
    {"missing_file", nullptr,
     "adif2trovak-cli: ADIF FILE NAME ERROR\nadif2trovak-cli: cannot open the ADIF file '"},
    {"no_header", "<CALL:5>QQ1AA<EOR>\r\n",
     "adif2trovak-cli: SORRY NO <EOH> HEADER IN ADIF FILE\n"},
    {"header_on_last_line", "<EOH>", "adif2trovak-cli: CHECK MINIMAL IMPORT QSOs!\n"},
    {"bucket_character_names_no_file",
     "<EOH><CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n"
     "<CALL:5>\x01Q1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n",
     "adif2trovak-cli: QSONr:  1 - Error on import, try repeating import\n"
     "adif2trovak-cli: record 2 (\\x01Q1AA): the bucket character '\\x01' cannot name a "
     "file\n"},
};

class CliFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, ExitsWithOneAndPrintsTheMessage) {
    TempAppFolder app;
    if (GetParam().adif != nullptr) {
        app.write("adif.txt", GetParam().adif);
    }
    const CliRun run = runWith({"--layout", "log1", (app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    // Matched as a substring because the missing-file message goes on with the file's path.
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailure, testing::ValuesIn(kFailures), testing_support::rowName);

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* line; // the one line that says what is wrong
};

// Options are checked wherever they stand, so "a.adi --layout" lacks its value. Both the separate
// and the "=" forms are covered. The escape sequence is echoed escaped, not sent raw to the
// terminal.
const UsageCase kUsageErrors[] = {
    {"no_file", {}, "no FILE given"},
    {"no_file_after_options", {"-q", "--layout", "log2"}, "no FILE given"},
    {"unknown_long_option", {"--frobnicate", "a.adi"}, "unknown option '--frobnicate'"},
    {"unknown_short_option", {"-x", "a.adi"}, "unknown option '-x'"},
    {"bad_layout", {"--layout", "log3", "a.adi"}, "option '--layout' takes log1, log2 or both"},
    {"layout_without_value", {"a.adi", "--layout"}, "option '--layout' takes log1, log2 or both"},
    {"dir_without_value", {"a.adi", "--dir"}, "option '--dir' takes a FOLDER"},
    {"empty_dir", {"--dir=", "a.adi"}, "option '--dir' takes a FOLDER"},
    {"flag_with_value", {"--quiet=yes", "a.adi"}, "option '--quiet' takes no value"},
    {"control_character_shown_escaped", {"-\x1b[2J", "a.adi"}, "unknown option '-\\x1b[2J'"},
};

class CliUsageError : public testing::TestWithParam<UsageCase> {};

// A usage error writes exactly two lines to standard error and exits with Usage.
TEST_P(CliUsageError, PrintsOneLineAndTheHelpHintAndExitsWithTwo) {
    const CliRun run = runWith(GetParam().args);
    EXPECT_EQ(run.status, CliExit::Usage);
    EXPECT_EQ(run.err, std::string("adif2trovak-cli: ") + GetParam().line +
                           "\nTry 'adif2trovak-cli --help' for more information.\n");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUsageError, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Each word is checked as a substring of the help text, including the exit-status table and an
// example naming record 12.
TEST(Cli, HelpExplainsEverything) {
    const CliRun run = runWith({"--help"});
    EXPECT_EQ(run.status, CliExit::Ok);
    for (const char* word : {"--layout", "--dir", "FILE...", "--quiet", "--version", "--",
                             "Exit status", "record 12", "  2  usage error"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace adif2trovak

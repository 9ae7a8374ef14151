#include "adif2trovak_version.hpp"
#include "cli/cli.hpp"
#include "cli/options.hpp"
#include "output/lookup_page.hpp"
#include "row_names.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::fileNames;
using testing_support::TempAppFolder;

// The outcome of one command: its exit status and all it wrote to standard output and standard
// error, kept whole so tests can compare the full text.
struct CliRun {
    CliExit status;
    std::string out;
    std::string err;
};

// Passes the arguments as given, with no program name in front, and collects both streams into
// strings so the run can be checked after it returns.
CliRun runWith(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const CliExit status = runCli(realFileSystem(), args, out, err);
    return {status, out.str(), err.str()};
}

// One complete record of 55 bytes closed by <EOR> and CRLF; behind the 7 bytes of "<EOH>\r\n" it
// ends at byte 62, which is where the unfinished cases below place their cut text.
const std::string kRecord = "<CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n";

// The window's end box, which names the folder written where the window shows a placeholder.
std::string endMessage(const std::filesystem::path& folder) {
    // The box is printed once per layout exported, so a default run expects it twice: LOG1's
    // folder first, then LOG2's.
    return "adif2trovak-cli: END OF ADIF2TROvak EXPORT\n"
           "adif2trovak-cli: new path '" +
           folder.string() + "' with your data\n";
}

// With no --layout, both layouts are written into www/log1 and www/log2 beside the input file.
// Both records land in the one bucket file Q.txt, with a manifest beside it. The summary lines go
// to standard output and the end boxes to standard error.
TEST(Cli, ConvertsBothLayoutsAndSummarises) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord + kRecord);
    const CliRun run = runWith({(app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    const std::string from = " from '" + (app.path() / "adif.txt").string() + "'\n";
    EXPECT_EQ(run.out, "LOG1: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log1").string() + from +
                           "LOG2: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log2").string() + from);
    EXPECT_EQ(run.err,
              endMessage(app.path() / "www" / "log1") + endMessage(app.path() / "www" / "log2"));
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"),
              (std::vector<std::string>{"Q.txt", "manifest.json"}));
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"),
              (std::vector<std::string>{"Q.txt", "manifest.json"}));
    // An empty string from manifestBroken means the manifest agrees with 2 records and the given
    // log name.
    EXPECT_EQ(testing_support::manifestBroken(app.path() / "www" / "log1", 2, "LOG1"), "");
    EXPECT_EQ(testing_support::manifestBroken(app.path() / "www" / "log2", 2, "LOG2"), "");
}

// Record 2 has no CALL, record 3 has a lower-case call and a six-digit date, and record 4 has no
// TIME_ON. Each is named on standard error by its number and shown call (upper-cased), yet all
// four are counted as written. The run still exits Ok, and the summary tallies the errors code by
// code.
TEST(Cli, NamesRejectedRecordsAndCountsThemByCode) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord +
                              "<NAME:3>ANN<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:6>qq2bb/<QSO_DATE:6>240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    // Checked with find, since the end box also appears on standard error.
    const CliRun run = runWith({"--layout", "log2", (app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_NE(run.err.find("adif2trovak-cli: record 2 (no call): Error - 1\n"
                           "adif2trovak-cli: record 3 (QQ2BB/): Error - 20\n"
                           "adif2trovak-cli: record 4 (QQ3CC): Error - 49\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("LOG2: 4 records written to 2 bucket files in " +
                           (app.path() / "www" / "log2").string() + " from '" +
                           (app.path() / "adif.txt").string() +
                           "'; record errors: 1 x Error - 1, 1 x Error - 20, 1 x Error - 49\n"),
              std::string::npos)
        << run.out;
}

// Both layouts come from one reading of the log, and tell what two exports one after the other
// would: LOG1's record errors and end, then LOG2's; in place and atomic alike.
TEST(Cli, BothLayoutsTellTheirRecordErrorsAndEndsInTurn) {
    // SCOPED_TRACE labels any failure with the mode, so a break in only the atomic path can be
    // told apart.
    for (const bool atomic : {false, true}) {
        SCOPED_TRACE(atomic ? "atomic" : "in place");
        TempAppFolder app;
        app.write("adif.txt", "<EOH>\r\n" + kRecord + "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n" +
                                  kRecord +
                                  "<NAME:3>ANN<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n");
        std::vector<std::string> args = {(app.path() / "adif.txt").string()};
        if (atomic) {
            args.insert(args.begin(), "--atomic");
        }
        const CliRun run = runWith(args);
        EXPECT_EQ(run.status, CliExit::Ok);
        // Records 2 and 4 are the faulty ones; their lines are expected once for each layout, each
        // time before that layout's end box.
        const std::string errors = "adif2trovak-cli: record 2 (QQ3CC): Error - 49\n"
                                   "adif2trovak-cli: record 4 (no call): Error - 1\n";
        EXPECT_EQ(run.err, errors + endMessage(app.path() / "www" / "log1") + errors +
                               endMessage(app.path() / "www" / "log2"));
        for (const char* layout : {"log1", "log2"}) {
            EXPECT_NE(run.out.find("4 records written to 2 bucket files in " +
                                   (app.path() / "www" / layout).string()),
                      std::string::npos)
                << run.out;
        }
    }
}

// The "=value" form of both options. With --dir, www is placed below that folder instead of beside
// the input, so no logs/www appears. Only log2 is made because one layout is asked for.
TEST(Cli, OneLayoutBelowTheDirFolder) {
    TempAppFolder app;
    app.write("logs/My Log.adi", "<EOH>\r\n" + kRecord);
    const CliRun run = runWith({"--layout=log2", "--dir=" + app.path().string(),
                                (app.path() / "logs" / "My Log.adi").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www" / "log1"));
    EXPECT_FALSE(std::filesystem::exists(app.path() / "logs" / "www"));
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"),
              (std::vector<std::string>{"Q.txt", "manifest.json"}));
}

// Under -q the good file's record error and end box are not printed, but the bad file's two
// failure lines are. Both summary lines remain. One failed file makes the whole run exit Failed
// even though the first file was exported.
TEST(Cli, QuietPrintsOnlyFailuresAndTheSummary) {
    TempAppFolder app;
    app.write("good/adif.txt",
              "<EOH>\r\n" + kRecord + "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    // No <EOH> here, so this file fails before anything is written to its folder.
    app.write("bad/adif.txt", "<CALL:5>QQ1AA<EOR>\r\n");
    const CliRun run =
        runWith({"-q", "--layout", "log1", (app.path() / "good" / "adif.txt").string(),
                 (app.path() / "bad" / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    const std::string bad = "'" + (app.path() / "bad" / "adif.txt").string() + "'";
    const std::string badFolder = "'" + (app.path() / "bad" / "www" / "log1").string() + "'";
    EXPECT_EQ(run.err, "adif2trovak-cli: SORRY NO <EOH> HEADER IN ADIF FILE\n"
                       "adif2trovak-cli: no <EOH> header in the ADIF file " +
                           bad + "; " + badFolder + " keeps its previous export\n");
    EXPECT_EQ(run.out, "LOG1: 2 records written to 1 bucket file in " +
                           (app.path() / "good" / "www" / "log1").string() + " from '" +
                           (app.path() / "good" / "adif.txt").string() +
                           "'; record errors: 1 x Error - 49\n" + "LOG1: nothing published from " +
                           bad + ", " + badFolder +
                           " keeps its previous export (no <EOH> header)\n");
}

// A log whose end no "<EOR>" closes: the text that was not converted is named by its size and
// place, once for both layouts, even when quiet, and each summary line gives its bytes; the
// exit status is that of the exports.
struct UnfinishedCase {
    // Row name used by rowName to label the instantiated test.
    const char* name;
    std::string adif;
    const char* warning; // behind "adif2trovak-cli: 'adif.txt': "; "" for none
};

// Worked sizes: "<CALL:5>QQ2BB<QSO_DATE:8>2024\r\n" is 13+12+4+2 = 31 bytes starting at byte 62.
// The bare call after the 7-byte header is 13 bytes at byte 7. "<EOF>\r\n<CALL:5>QQ2BB\r\n" is
// 5+2+13+2 = 22 bytes, so text behind an <EOF> marker still counts as unconverted.
const UnfinishedCase kUnfinished[] = {
    {"whole", "<EOH>\r\n" + kRecord + "\r\n", ""},
    {"cut_in_a_record", "<EOH>\r\n" + kRecord + "<CALL:5>QQ2BB<QSO_DATE:8>2024\r\n",
     "31 bytes from byte 62 to the end hold no complete record (no <EOR>) and were not "
     "converted"},
    {"no_record_at_all", "<EOH>\r\n<CALL:5>QQ2BB",
     "13 bytes from byte 7 to the end hold no "
     "complete record (no <EOR>) and were not "
     "converted"},
    // A LoTW report ends with a marker of its own behind its last record: no record is cut.
    {"lotw_report", "<EOH>\r\n" + kRecord + "\r\n\r\n<APP_LoTW_EOF>\r\n", ""},
    {"cut_behind_an_end_marker", "<EOH>\r\n" + kRecord + "<EOF>\r\n<CALL:5>QQ2BB\r\n",
     "22 bytes from byte 62 to the end hold no complete record (no <EOR>) and were not "
     "converted"},
};

// Fixture for rows of kUnfinished; it holds no state of its own.
class CliUnfinished : public testing::TestWithParam<UnfinishedCase> {};

// Quiet with a tab-separated summary: the exit stays Ok despite unconverted text, and the warning
// must appear exactly once although two layouts are exported.
TEST_P(CliUnfinished, NamesTheTextThatWasNotConverted) {
    TempAppFolder app;
    app.write("adif.txt", GetParam().adif);
    const CliRun run = runWith({"-q", "--summary", "tsv", (app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    const std::string_view named = GetParam().warning;
    const std::string warning = "adif2trovak-cli: '" + (app.path() / "adif.txt").string() +
                                "': " + std::string(named) + "\n";
    // A row with no warning expects standard error to be empty.
    EXPECT_EQ(run.err, named.empty() ? "" : warning);
    // The fields unconverted and reason (empty: the exports completed) end each line.
    const std::string fields =
        "\t" + std::string(named.empty() ? "0" : named.substr(0, named.find(' '))) + "\t\n";
    // Splits the output after the first newline, so that both per-layout lines are checked for the
    // same ending.
    const std::size_t firstLineEnd = run.out.find('\n') + 1;
    EXPECT_TRUE(run.out.substr(0, firstLineEnd).ends_with(fields)) << run.out;
    EXPECT_TRUE(run.out.substr(firstLineEnd).ends_with(fields)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUnfinished, testing::ValuesIn(kUnfinished),
                         testing_support::rowName);

// A file that cannot be opened is told once, and each layout asked has its summary line, with
// the system's reason.
TEST(Cli, AFileThatCannotBeOpenedHasASummaryLinePerLayout) {
    TempAppFolder app;
    const std::string missing = (app.path() / "missing.adi").string();
    const CliRun run = runWith({"--summary", "tsv", missing});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_EQ(run.err, "adif2trovak-cli: ADIF FILE NAME ERROR\n"
                       "adif2trovak-cli: cannot open the ADIF file '" +
                           missing + "': No such file or directory\n");
    // A tab-separated field doubles the backslashes of a Windows path.
    const auto field = [](std::string text) {
        for (std::size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) {
            text.insert(at, 1, '\\');
        }
        return text;
    };
    std::string lines;
    for (const char* layout : {"log1", "log2"}) {
        // Field order: input, layout, folder, status, records, bucket files, record errors
        // (empty), unconverted, reason. This is the same order as the tsv row of
        // kMachineSummaries.
        lines += field(missing) + "\t" + layout + "\t" +
                 field((app.path() / "www" / layout).string()) +
                 "\tnot-opened\t0\t0\t\t0\tNo such file or directory\n";
    }
    EXPECT_EQ(run.out, lines);
    // A file that cannot be opened leaves no www behind.
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www"));
}

TEST(Cli, VersionNamesTheProgramItsLicenceAndCopyright) {
    const CliRun run = runWith({"--version"});
    EXPECT_EQ(run.status, CliExit::Ok);
    // The version comes from the ADIF2TROVAK_VERSION macro spliced in by string-literal
    // concatenation; the banner goes to standard output only.
    EXPECT_EQ(run.out, "adif2trovak-cli " ADIF2TROVAK_VERSION "\n"
                       "Copyright (c) 2026 The adif2trovak developers\n"
                       "License MIT: <https://opensource.org/licenses/MIT>.\n"
                       "This is free software: you are free to change and redistribute it.\n"
                       "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(run.err, "");
}

// One way a single-file export can fail, with the text its error output must contain.
struct FailureCase {
    const char* name;
    const char* adif; // nullptr: no file
    // Matched as a substring. For missing_file it stops before the path, which differs per run.
    const char* message;
};

// "header_on_last_line" is a bare "<EOH>" with nothing behind it. The last row's second call
// starts with byte 0x01, which is shown escaped as "\x01" both in the call and as the bucket
// character.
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

// Every row runs with --layout log1 on adif.txt. When adif is null the file is never written, so
// the same path is simply missing.
TEST_P(CliFailure, ExitsWithOneAndPrintsTheMessage) {
    TempAppFolder app;
    if (GetParam().adif != nullptr) {
        app.write("adif.txt", GetParam().adif);
    }
    const CliRun run = runWith({"--layout", "log1", (app.path() / "adif.txt").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailure, testing::ValuesIn(kFailures), testing_support::rowName);

// One command line that parsing must refuse.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* line; // the one line that says what is wrong
};

// Options are still read after FILE ("a.adi", "--layout"), an empty "--dir=" counts as no folder,
// and control bytes in an unknown option are shown escaped. Standard input and the /proc entry
// need --dir because they give no folder to write below. The /proc row exists only off Windows.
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
    {"page_times_without_page",
     {"--page-times", "a.adi"},
     "option '--page-times' goes with '--page'"},
    {"page_title_without_page",
     {"--page-title", "QQ9X", "a.adi"},
     "option '--page-title' goes with '--page'"},
    {"page_qsl_url_without_page",
     {"--page-qsl-url", "https://example.org/qsl", "a.adi"},
     "option '--page-qsl-url' goes with '--page'"},
    {"page_qsl_url_of_a_script",
     {"--page", "--page-qsl-url", "javascript:alert(1)", "a.adi"},
     "option '--page-qsl-url' takes an http:// or https:// URL (with a host; no spaces, quotes "
     "or angle brackets)"},
    {"empty_page_title",
     {"--page", "--page-title=", "a.adi"},
     "option '--page-title' takes a TEXT without control characters"},
    {"page_in_a_folder",
     {"--page=site/index.html", "a.adi"},
     "option '--page' takes a file NAME in www, not a path"},
    {"bad_summary", {"--summary", "xml", "a.adi"}, "option '--summary' takes text, tsv or json"},
    {"standard_input_without_dir",
     {"-"},
     "standard input ('-') has no folder: give the folder to write below with --dir FOLDER"},
#ifndef _WIN32
    {"proc_file_without_dir",
     {"/proc/self/fd/0"},
     "'/proc/self/fd/0' lies in a folder of the system: give the folder to write below with "
     "--dir FOLDER"},
#endif
};

class CliUsageError : public testing::TestWithParam<UsageCase> {};

// A usage error prints exactly the one reason line and the help hint on standard error, nothing on
// standard output, and exits with CliExit::Usage.
TEST_P(CliUsageError, PrintsOneLineAndTheHelpHintAndExitsWithTwo) {
    const CliRun run = runWith(GetParam().args);
    EXPECT_EQ(run.status, CliExit::Usage);
    EXPECT_EQ(run.err, std::string("adif2trovak-cli: ") + GetParam().line +
                           "\nTry 'adif2trovak-cli --help' for more information.\n");
    EXPECT_EQ(run.out, "");
}

// Named straight from the row's name field, in the same way rowName does for the other suites.
INSTANTIATE_TEST_SUITE_P(Cli, CliUsageError, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Output folders that links join (a "www" linked to a web server's folder): the second export
// would empty the first one's files, so the command is refused before anything is touched.
struct JoinedFoldersCase {
    const char* name;
    const char* link;   // made below the app folder, pointing to `target`
    const char* target; // relative to the link's folder
    // Input files written below the app folder, each holding one record.
    std::vector<std::string> files;
    // Options placed before the file arguments.
    std::vector<std::string> options;
    // Expected reason, with "{app}" replaced by the app folder's path before comparing.
    const char* why;
};

// For example, the link q/www pointing to ../a/www makes q/www/log1 the same folder as a/www/log1.
// A link a/www/log2 to log1 joins the two layouts of one file.
const JoinedFoldersCase kJoinedFolders[] = {
    {"two_files_one_www",
     "q/www",
     "../a/www",
     {"a/x.adi", "q/z.adi"},
     {},
     "'{app}/a/x.adi' and '{app}/q/z.adi' would both write into one folder: "
     "'{app}/a/www/log1' and '{app}/q/www/log1' are the same (through a link); give one at a "
     "time"},
    {"log2_is_log1",
     "a/www/log2",
     "log1",
     {"a/x.adi"},
     {},
     "'{app}/a/www/log1' and '{app}/a/www/log2' are one folder (through a link): the LOG2 files "
     "would replace the LOG1 files; give one --layout"},
    {"two_files_one_www_one_layout",
     "q/www",
     "../a/www",
     {"a/x.adi", "q/z.adi"},
     {"--layout", "log2"},
     "'{app}/a/x.adi' and '{app}/q/z.adi' would both write into one folder: "
     "'{app}/a/www/log2' and '{app}/q/www/log2' are the same (through a link); give one at a "
     "time"},
};

class CliJoinedFolders : public testing::TestWithParam<JoinedFoldersCase> {};

// An old Q.txt is seeded in a/www/log1 so the test can tell whether the refused command touched
// it.
TEST_P(CliJoinedFolders, AreRefusedBeforeAnythingIsTouched) {
#ifdef _WIN32
    GTEST_SKIP() << "folder links need a privilege on Windows, and Wine makes none";
#endif
    const JoinedFoldersCase& c = GetParam();
    TempAppFolder app;
    const std::string root = app.path().string();
    app.write("a/www/log1/Q.txt", "old line\r\n");
    for (const std::string& file : c.files) {
        app.write(file, "<EOH>\r\n" + kRecord);
    }
    // The link's parent may not exist yet (q in two rows), so it is made before the link.
    std::filesystem::create_directories((app.path() / c.link).parent_path());
    std::filesystem::create_directory_symlink(c.target, app.path() / c.link);
    std::vector<std::string> args = c.options;
    for (const std::string& file : c.files) {
        // Paths are joined with '/' because this test only runs where links can be made.
        args.push_back(root + "/" + file);
    }

    const CliRun run = runWith(args);

    std::string why = c.why;
    // Replaces each "{app}" with the app folder's path; 5 is the length of "{app}".
    for (std::size_t at; (at = why.find("{app}")) != std::string::npos;) {
        why.replace(at, 5, root);
    }
    EXPECT_EQ(run.status, CliExit::Usage);
    EXPECT_EQ(run.err,
              "adif2trovak-cli: " + why + "\nTry 'adif2trovak-cli --help' for more information.\n");
    // Refusal must come before writing: the old line stays and no manifest joins Q.txt.
    EXPECT_EQ(testing_support::readFile(app.path() / "a/www/log1/Q.txt"), "old line\r\n");
    EXPECT_EQ(fileNames(app.path() / "a/www/log1"), std::vector<std::string>{"Q.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cli, CliJoinedFolders, testing::ValuesIn(kJoinedFolders),
                         testing_support::rowName);

// With one layout, a link from log2 to log1 joins nothing, so the export goes through the link and
// its files show up in log1.
TEST(Cli, OneLayoutOfFoldersJoinedByALinkIsNoConflict) {
#ifdef _WIN32
    GTEST_SKIP() << "folder links need a privilege on Windows, and Wine makes none";
#endif
    TempAppFolder app;
    app.write("x.adi", "<EOH>\r\n" + kRecord);
    std::filesystem::create_directories(app.path() / "www" / "log1");
    std::filesystem::create_directory_symlink("log1", app.path() / "www" / "log2");
    const CliRun run = runWith({"--layout", "log2", (app.path() / "x.adi").string()});
    EXPECT_EQ(run.status, CliExit::Ok) << run.err;
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"),
              (std::vector<std::string>{"Q.txt", "manifest.json"}));
}

// What the terminal is given of a name: never a byte that can start a control sequence.
TEST(Cli, NameBytesThatAreNotPrintableUtf8AreShownEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16 and cannot hold these bytes";
#endif
    TempAppFolder app;
    // A raw 0x9B (CSI in 8-bit terminals), an encoded C1 character, an overlong slash and a
    // lone continuation byte; the Cyrillic letter is printable UTF-8 and stays.
    const std::string name = "a\x9b"
                             "2J\xc2\x9b\xc0\xaf\x80\xd0\x96.adi";
    // The file does not exist, so the run fails, and the cannot-open message names the path.
    const CliRun run = runWith({(app.path() / name).string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    // Each byte that is not printable UTF-8 is escaped on its own as \xNN. The encoded C1
    // character appears as \x9b, while the two Cyrillic bytes are kept raw.
    EXPECT_NE(run.err.find("a\\x9b2J\\x9b\\xc0\\xaf\\x80\xd0\x96.adi'"), std::string::npos)
        << run.err;
    // Neither stream may hold 0x9B either raw or in its two-byte UTF-8 form.
    for (const std::string& text : {run.err, run.out}) {
        EXPECT_EQ(text.find('\x9b'), std::string::npos);
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
    }
}

// A log refused because it lies in the folder that its export would empty: the summary gives
// the same reason as the cause line.
TEST(Cli, SummaryOfARefusedLogGivesItsReason) {
    TempAppFolder app;
    app.write("www/log2/x.adi", "<EOH>\r\n" + kRecord);
    const CliRun run = runWith({"--layout", "log2", "--dir", app.path().string(),
                                (app.path() / "www/log2/x.adi").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_NE(run.err.find("the ADIF file lies in the output folder"), std::string::npos);
    EXPECT_EQ(run.out, "LOG2: nothing written, '" + (app.path() / "www/log2/x.adi").string() +
                           "' is refused: the ADIF file lies in the output folder\n");
}

// The machine-readable summaries: one line per export, every field in its place, names with
// a tab, a quote, a backslash, a control character or a byte that is not UTF-8 escaped.
struct MachineSummaryCase {
    const char* name;
    const char* format;
    const char* line; // {input} and {folder} stand for the input and the LOG1 folder
};

// Two records, one of them without TIME_ON, give 2 records, 1 bucket file and a tally of one error
// of code 49. This shows as "49:1" in tsv and as {"49":1} in json.
const MachineSummaryCase kMachineSummaries[] = {
    {"tsv", "tsv", "{input}\tlog1\t{folder}\tcompleted\t2\t1\t49:1\t0\t\n"},
    {"json", "json",
     "{\"input\":\"{input}\",\"layout\":\"log1\",\"outputFolder\":\"{folder}\",\"status\":"
     "\"completed\",\"records\":2,\"bucketFiles\":1,\"recordErrors\":{\"49\":1},"
     "\"unconverted\":0,\"reason\":\"\"}\n"},
};

class CliMachineSummary : public testing::TestWithParam<MachineSummaryCase> {};

// The file name holds a tab, a quote, a backslash, byte 0x01 and byte 0xFF, so each escaping rule
// of the format is used at once.
TEST_P(CliMachineSummary, OneLinePerExportWithEveryField) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows takes no tab, quote or control character in a file name";
#endif
    TempAppFolder app;
    const std::string name = "a\tb\"c\\d\x01"
                             "e\xff.adi";
    app.write(name, "<EOH>\r\n" + kRecord + "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    const CliRun run = runWith({"--summary", GetParam().format, "--layout", "log1", "-q", "--dir",
                                app.path().string(), (app.path() / name).string()});
    EXPECT_EQ(run.status, CliExit::Ok) << run.err;
    const bool tsv = std::string_view(GetParam().format) == "tsv";
    std::string line = GetParam().line;
    const std::string input =
        app.path().string() + "/" +
        (tsv ? "a\\x09b\"c\\\\d\\x01e\\xff.adi" : "a\\u0009b\\\"c\\\\d\\u0001e\\udcff.adi");
    // 7 and 8 are the lengths of "{input}" and "{folder}"; each appears once in every row.
    line.replace(line.find("{input}"), 7, input);
    line.replace(line.find("{folder}"), 8, (app.path() / "www" / "log1").string());
    EXPECT_EQ(run.out, line);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliMachineSummary, testing::ValuesIn(kMachineSummaries),
                         testing_support::rowName);

// The help goes to standard output with status Ok and must mention each listed option, exit code
// and summary field.
TEST(Cli, HelpExplainsEverything) {
    const CliRun run = runWith({"--help"});
    EXPECT_EQ(run.status, CliExit::Ok);
    for (const char* word :
         {"--layout", "--dir", "FILE...", "--quiet", "--version", "--", "Exit status", "record 12",
          "  2  usage error", "--page[=NAME]", "--page-times", "unconverted", "reason"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

// A --dir folder that is missing is made, with the folders above it, by the first export that
// finds a log, and the command says so; a file that is no log makes nothing.
struct MadeDirCase {
    const char* name;
    std::string log;
    CliExit status;
    // Whether "new" exists after the run and the "made the folder" line is printed.
    bool made;
};

// Only a header followed by a record counts as a log. A header alone, a record without a header
// and an empty file all fail and make nothing.
const MadeDirCase kMadeDirs[] = {
    {"log", "<EOH>\r\n" + kRecord, CliExit::Ok, true},
    {"header_alone", "<EOH>\r\n", CliExit::Failed, false},
    {"no_header", kRecord, CliExit::Failed, false},
    {"empty", "", CliExit::Failed, false},
};

class CliMadeDir : public testing::TestWithParam<MadeDirCase> {};

// --dir points two levels below the app folder, at folders that do not exist yet, so the test can
// check that both are made.
TEST_P(CliMadeDir, IsMadeOnlyForALog) {
    const MadeDirCase& c = GetParam();
    TempAppFolder app;
    app.write("log.adi", c.log);
    const auto dir = app.path() / "new" / "site";
    const CliRun run = runWith({"--dir", dir.string(), (app.path() / "log.adi").string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    // Checked on "new", the upper folder, since a made --dir brings its parents with it.
    EXPECT_EQ(std::filesystem::exists(app.path() / "new"), c.made);
    const std::string told = "adif2trovak-cli: made the folder '" + dir.string() + "' (--dir)\n";
    EXPECT_EQ(run.err.find(told) != std::string::npos, c.made) << run.err;
    if (c.made) {
        EXPECT_EQ(fileNames(dir / "www" / "log1"),
                  (std::vector<std::string>{"Q.txt", "manifest.json"}));
        EXPECT_EQ(fileNames(dir / "www" / "log2"),
                  (std::vector<std::string>{"Q.txt", "manifest.json"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliMadeDir, testing::ValuesIn(kMadeDirs), testing_support::rowName);

#ifndef _WIN32
// The folders made take the mode that the umask leaves, as mkdir -p gives them.
TEST(Cli, MadeDirTakesTheModeOfTheUmask) {
    TempAppFolder app;
    app.write("log.adi", "<EOH>\r\n" + kRecord);
    // The umask is set before the run and restored right after it, before any assertion, so a
    // failing ASSERT cannot leave the process mask changed.
    const mode_t before = ::umask(027);
    const CliRun run = runWith(
        {"-q", "--dir", (app.path() / "new" / "site").string(), (app.path() / "log.adi").string()});
    ::umask(before);
    EXPECT_EQ(run.status, CliExit::Ok) << run.err;
    EXPECT_EQ(run.err, "");
    for (const auto& folder : {app.path() / "new", app.path() / "new" / "site"}) {
        struct stat made {};
        ASSERT_EQ(::stat(folder.c_str(), &made), 0);
        // 0777 with umask 027 cleared gives 0750; the mask 07777 drops the file-type bits from
        // st_mode.
        EXPECT_EQ(made.st_mode & 07777, 0750u) << folder;
    }
}
#endif

// The help is made from the option table: each option stands in it on both systems, and each
// system's help speaks of what the system has.
TEST(Cli, HelpOfEachSystemNamesEveryOption) {
    // Words that one platform's help must contain and words it must not contain.
    struct SystemHelp {
        HelpPlatform platform;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    const SystemHelp systems[] = {
        {HelpPlatform::Posix, {"$TMPDIR", "/dev", "SIGHUP"}, {"/?", "\\\\?\\", "Ctrl+Break"}},
        {HelpPlatform::Windows,
         {"/?", "\\\\?\\", "wildcards", "Ctrl+Break"},
         {"$TMPDIR", "/dev", "SIGHUP", "SIGTERM"}},
    };
    for (const SystemHelp& system : systems) {
        // Both platforms' help texts are built here, whatever system runs the test.
        const std::string help = usageText(system.platform);
        for (const OptionSpec& option : kOptions) {
            const std::string name = "--" + std::string(option.name);
            // Each option must start a line, either as "  -q, --quiet" or with six spaces where
            // the short form would stand, so the long names line up.
            const std::string shortForm =
                option.letter.empty() ? "      " : "  -" + std::string(option.letter) + ", ";
            EXPECT_NE(help.find("\n" + shortForm + name), std::string::npos) << name;
        }
        for (const std::string& word : system.has) {
            EXPECT_NE(help.find(word), std::string::npos) << word;
        }
        for (const std::string& word : system.hasNot) {
            EXPECT_EQ(help.find(word), std::string::npos) << word;
        }
        // Every line fits a terminal of 80 columns.
        for (std::size_t start = 0; start < help.size();) {
            // end - start counts one line's characters without its newline; at most 79 leaves the
            // last column of an 80-column terminal free.
            const std::size_t end = help.find('\n', start);
            EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
            start = end + 1;
        }
    }
}

// How the read-mes name an option: "--layout log1|log2|both", "--page[=NAME]", "--atomic"; its
// short form ("-q") stands apart.
std::vector<std::string> namedForms(bool withEndOfOptions) {
    std::vector<std::string> forms;
    for (const OptionSpec& option : kOptions) {
        std::string form = "--" + std::string(option.name);
        if (option.takesValue()) {
            form += " ";
        }
        forms.push_back(form + std::string(option.value));
        if (!option.letter.empty()) {
            forms.push_back("-" + std::string(option.letter));
        }
    }
    if (withEndOfOptions) {
        forms.push_back("--");
    }
    std::sort(forms.begin(), forms.end());
    return forms;
}

// The lines of a file of the project's own.
std::vector<std::string> sourceLines(const char* name) {
    // Paths are resolved against ADIF2TROVAK_SOURCE_DIR, so the test reads the checked-out files
    // wherever the build runs; getline splits the text at each '\n'.
    std::istringstream text(testing_support::readFile(
        std::filesystem::path(ADIF2TROVAK_SOURCE_DIR) / std::filesystem::path(name)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The README's table of options and the Windows read-me's list are written by hand beside the
// option table: each names every option of it, with its value as the help shows it, and no
// other.
TEST(Cli, ReadMesNameEveryOptionAndNoOther) {
    // README.md: the backquoted names in the first column of the table below "| option |";
    // "\|" stands for "|" in a table.
    std::vector<std::string> table;
    const auto readme = sourceLines("README.md");
    // The header row must match exactly. Skipping two lines passes over it and the separator row,
    // and the table ends at the first line not starting with "| ".
    auto row = std::find(readme.begin(), readme.end(), "| option | what |");
    ASSERT_NE(row, readme.end());
    for (row += 2; row != readme.end() && row->rfind("| ", 0) == 0; ++row) {
        std::string cell;
        // The first cell runs from column 2 to the first unescaped '|'. A backslash is dropped and
        // the character after it kept, so "\|" inside a name stays a '|'.
        for (std::size_t at = 2; at < row->size() && (*row)[at] != '|'; ++at) {
            if ((*row)[at] == '\\' && at + 1 < row->size()) {
                ++at;
            }
            cell += (*row)[at];
        }
        // Each backquoted span in the cell is one name. A backquote left unclosed stops the test
        // at that row.
        for (std::size_t open = cell.find('`'); open != std::string::npos;) {
            const std::size_t close = cell.find('`', open + 1);
            ASSERT_NE(close, std::string::npos) << *row;
            table.push_back(cell.substr(open + 1, close - open - 1));
            open = cell.find('`', close + 1);
        }
    }
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, namedForms(true));

    // packaging/windows/README.txt: the lines of its list, "    -q, --quiet     print only ...".
    std::vector<std::string> list;
    for (const std::string& line : sourceLines("packaging/windows/README.txt")) {
        // Only lines starting with four spaces and a dash belong to the option list.
        if (line.rfind("    -", 0) != 0) {
            continue;
        }
        // Names run from column 4 to the first double space and are split at ", ". For example,
        // "-q, --quiet" yields "-q" and "--quiet".
        std::string names = line.substr(4, line.find("  ", 4) - 4);
        for (std::size_t comma; (comma = names.find(", ")) != std::string::npos;) {
            list.push_back(names.substr(0, comma));
            names.erase(0, comma + 2);
        }
        list.push_back(names);
    }
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, namedForms(false));
}

// The lookup page offers the logs that www holds after the exports of its app folder.
struct PageCase {
    const char* name;
    std::vector<std::string> options;
    const char* pageName;
    LookupPageOptions page;
};

// With --layout=log1 the page offers only log1. Without a NAME the page is index.html, and the
// title and QSL link are passed through unchanged.
const PageCase kPages[] = {
    {"both_logs",
     {"--page"},
     "index.html",
     {.showTimes = false, .log1 = true, .log2 = true, .title = "", .qslUrl = ""}},
    {"log1_alone_with_times",
     {"--layout=log1", "--page=lookup.htm", "--page-times"},
     "lookup.htm",
     {.showTimes = true, .log1 = true, .log2 = false, .title = "", .qslUrl = ""}},
    {"whose_log_and_qsl_link",
     {"--page", "--page-title", "QQ9X Island 2026", "--page-qsl-url", "https://example.org/qsl"},
     "index.html",
     {.showTimes = false,
      .log1 = true,
      .log2 = true,
      .title = "QQ9X Island 2026",
      .qslUrl = "https://example.org/qsl"}},
};

class CliPage : public testing::TestWithParam<PageCase> {};
INSTANTIATE_TEST_SUITE_P(Cli, CliPage, testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// The page is written directly in www beside the log folders, announced on standard output. Its
// content must equal lookupPageHtml for the row's options byte for byte.
TEST_P(CliPage, IsWrittenBesideTheLogs) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord);
    std::vector<std::string> args = GetParam().options;
    args.push_back((app.path() / "adif.txt").string());
    const CliRun run = runWith(args);
    EXPECT_EQ(run.status, CliExit::Ok);
    const auto page = app.path() / "www" / GetParam().pageName;
    EXPECT_NE(run.out.find("PAGE: lookup page written to " + page.string() + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(testing_support::readFile(page), lookupPageHtml(GetParam().page));
}

// A web site's own page of that name stops the command before any FILE is exported.
TEST(Cli, AForeignPageStopsEveryExport) {
    TempAppFolder app;
    app.write("a/x.adi", "<EOH>\r\n" + kRecord);
    app.write("a/www/log1/Q.txt", "old line\r\n");
    app.write("b/y.adi", "<EOH>\r\n" + kRecord);
    app.write("b/www/index.html", "<p>My station</p>\n");
    const CliRun run =
        runWith({"--page", (app.path() / "a/x.adi").string(), (app.path() / "b/y.adi").string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("'" + (app.path() / "b" / "www" / "index.html").string() +
                           "' is not a lookup page of adif2trovak; it is left as it is"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(testing_support::readFile(app.path() / "b/www/index.html"), "<p>My station</p>\n");
    EXPECT_EQ(testing_support::readFile(app.path() / "a/www/log1/Q.txt"), "old line\r\n");
    EXPECT_FALSE(std::filesystem::exists(app.path() / "a/www/index.html"));
    EXPECT_FALSE(std::filesystem::exists(app.path() / "b/www/log1"));
}

#ifndef _WIN32
// A www that is a link of another user (nobody's, in an app folder that anyone may write) leads
// neither an export nor the lookup page anywhere: each is refused, naming the link and its
// owner, and the folder it leads to stays as it was.
TEST(Cli, ALinkOfAnotherUserLeadsNeitherExportNorPageAnywhere) {
    // Changing a link's owner with lchown needs root, so other users skip the test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another user";
    }
    TempAppFolder app;
    app.write("site/log.adi", "<EOH>\r\n" + kRecord);
    app.write("elsewhere/config.txt", "boot");
    // The site folder is made writable by anyone; it is the case where a link owned by another
    // user is refused.
    std::filesystem::permissions(app.path() / "site", std::filesystem::perms::all);
    const auto www = app.path() / "site" / "www";
    std::filesystem::create_directory_symlink(app.path() / "elsewhere", www);
    // The link www to elsewhere is given to another uid and gid, so both the export and the lookup
    // page meet a link the running user does not own.
    ASSERT_EQ(::lchown(www.c_str(), 65534, 65534), 0);

    const CliRun run = runWith({"--page", (app.path() / "site" / "log.adi").string()});

    EXPECT_EQ(run.status, CliExit::Failed);
    // One refusal for the export and one for the page; each message names the link.
    for (const char* refused : {"refusing to follow a link of user ", "the lookup page is not "
                                                                      "written: refusing"}) {
        EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find("'" + www.string() + "'"), std::string::npos) << run.err;
    // The folder the link leads to keeps only its own file.
    EXPECT_EQ(testing_support::fileNames(app.path() / "elsewhere"),
              std::vector<std::string>{"config.txt"});
}
#endif

} // namespace
} // namespace adif2trovak

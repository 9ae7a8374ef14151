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

struct CliRun {
    CliExit status;
    std::string out;
    std::string err;
};

CliRun runWith(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const CliExit status = runCli(args, out, err);
    return {status, out.str(), err.str()};
}

const std::string kRecord = "<CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n";

TEST(Cli, ConvertsBothLayoutsAndSummarises) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord + kRecord);
    const CliRun run = runWith({"--dir", app.path().string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_EQ(run.out, "LOG1: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log1").string() +
                           "\nLOG2: 2 records written to 1 bucket file in " +
                           (app.path() / "www" / "log2").string() + "\n");
    const std::string endMessage = "TROvak: END OF ADIF2TROvak EXPORT\n\nnew path "
                                   "[...\\www\\log1 and log2] with your data\n";
    EXPECT_EQ(run.err, endMessage + endMessage);
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"), std::vector<std::string>{"Q.txt"});
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), std::vector<std::string>{"Q.txt"});
}

TEST(Cli, NamesRejectedRecordsAndCountsThemByCode) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + kRecord +
                              "<NAME:3>ANN<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:6>qq2bb/<QSO_DATE:6>240101<TIME_ON:4>1200<EOR>\r\n"
                              "<CALL:5>QQ3CC<QSO_DATE:8>20240101<EOR>\r\n");
    const CliRun run = runWith({"--layout", "log2", "--dir", app.path().string()});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_NE(run.err.find("record 2 (no call): Error - 1\nrecord 3 (QQ2BB/): Error - 20\n"
                           "record 4 (QQ3CC): Error - 49\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("LOG2: 4 records written to 2 bucket files in " +
                           (app.path() / "www" / "log2").string() +
                           "; record errors: 1 x Error - 1, 1 x Error - 20, 1 x Error - 49\n"),
              std::string::npos)
        << run.out;
}

TEST(Cli, OneLayoutAndATypedName) {
    TempAppFolder app;
    app.write("logs/My Log.adi", "<EOH>\r\n" + kRecord);
    const CliRun run =
        runWith({"--layout=log2", "--dir=" + app.path().string(), "LOGS\\MY LOG.ADI"});
    EXPECT_EQ(run.status, CliExit::Ok);
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www" / "log1"));
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), std::vector<std::string>{"Q.txt"});
}

struct FailureCase {
    const char* name;
    const char* adif; // nullptr: no file
    const char* message;
};

constexpr FailureCase kFailures[] = {
    {"missing_file", nullptr, "adif2trovak: ADIF FILE NAME ERROR\n"},
    {"no_header", "<CALL:5>QQ1AA<EOR>\r\n", "adif2trovak: SORRY NO <EOH> HEADER IN ADIF FILE\n"},
    {"header_on_last_line", "<EOH>", "ADIF2TROvak: CHECK MINIMAL IMPORT QSOs!\n"},
};

class CliFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, ExitsWithOneAndPrintsTheMessage) {
    TempAppFolder app;
    if (GetParam().adif != nullptr) {
        app.write("adif.txt", GetParam().adif);
    }
    const CliRun run = runWith({"--layout", "log1", "--dir", app.path().string()});
    EXPECT_EQ(run.status, CliExit::Failed);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFailure, testing::ValuesIn(kFailures), testing_support::rowName);

TEST(Cli, UsageErrorsExitWithTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--layout", "log3"}, {"--frobnicate"}, {"a.adi", "b.adi"}, {"--dir"}}) {
        const CliRun run = runWith(args);
        EXPECT_EQ(run.status, CliExit::Usage) << args.front();
        EXPECT_NE(run.err.find("Usage: adif2trovak-cli"), std::string::npos);
    }
}

TEST(Cli, HelpExplainsEverything) {
    const CliRun run = runWith({"--help"});
    EXPECT_EQ(run.status, CliExit::Ok);
    for (const char* word : {"--layout", "--dir", "FILE", "Exit status", "record 12"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace adif2trovak

// A failed export tells its front end the cause: what failed, on which file, and the system's
// reason; or the record and call whose bucket character cannot name a file.

#include "faulty_file_system.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using testing_support::FaultyFileSystem;
using testing_support::FileOp;
using testing_support::rec;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

const std::string kInput = "<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec("SV2BB") + "\r\n";

struct CauseCase {
    const char* name;
    FileOp op;
    int call; // which call of `op` fails, from 1
    ExportOutcome outcome;
    const char* what;
    const char* file; // relative to the app folder
    int errorNumber;
    friend void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }
};

const CauseCase kCauses[] = {
    {"name_check", FileOp::OpenInput, 1, ExportOutcome::FileNameError, "cannot open the ADIF file",
     "adif.txt", EIO},
    {"read", FileOp::Read, 1, ExportOutcome::ImportError, "cannot read the ADIF file", "adif.txt",
     EIO},
    {"seek", FileOp::Seek, 1, ExportOutcome::ImportError, "cannot seek in the ADIF file",
     "adif.txt", EIO},
    {"lock", FileOp::Lock, 1, ExportOutcome::ImportError, "cannot lock the output folder",
     "www/log2", EIO},
    {"delete", FileOp::Delete, 1, ExportOutcome::ImportError, "cannot delete the old bucket file",
     "www/log2/Q.txt", EPERM},
    {"create_bucket", FileOp::OpenBucket, 2, ExportOutcome::ImportError,
     "cannot create the bucket file", "www/log2/S.txt", EIO},
    // A write that stops short, as on a full device.
    {"write", FileOp::Write, 1, ExportOutcome::ImportError, "cannot write the bucket file",
     "www/log2/Q.txt", ENOSPC},
    {"close", FileOp::Close, 2, ExportOutcome::ImportError, "cannot close the bucket file",
     "www/log2/S.txt", EIO},
    // A folder that cannot be created shows when it cannot be locked, with the reason that its
    // making gave, not that it is missing.
    {"folder_missing", FileOp::CreateFolder, 2, ExportOutcome::ImportError,
     "cannot create the output folder", "www/log2", EIO},
};

class FailureCauses : public testing::TestWithParam<CauseCase> {};

TEST_P(FailureCauses, NameTheFileAndTheSystemsReason) {
    const CauseCase& c = GetParam();
    TempAppFolder app;
    app.write("adif.txt", kInput);
    if (c.op == FileOp::Delete) {
        app.write("www/log2/Q.txt", "an old bucket file, which the export deletes first\r\n");
    }
    FaultyFileSystem fileSystem;
    fileSystem.failCall(c.op, c.call);
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd, fileSystem);

    const ExportReport report = exporter.exportCommand(Layout::Log2);

    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.failure.what, c.what);
    EXPECT_EQ(report.failure.file, app.path() / c.file);
    EXPECT_EQ(report.failure.errorNumber, c.errorNumber);
    EXPECT_EQ(report.failure.recordNumber, 0);
}

INSTANTIATE_TEST_SUITE_P(FailureCauses, FailureCauses, testing::ValuesIn(kCauses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailureCauses, ABucketCharacterThatNamesNoFileNamesItsRecordAndCall) {
    TempAppFolder app;
    app.write("adif.txt", kInput + rec("qq3cc") + "\r\n" + rec("|QQ4DD") + "\r\n");
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);

    const ExportReport report = exporter.exportCommand(Layout::Log1);

    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.failure.recordNumber, 4);
    EXPECT_EQ(report.failure.call, "|QQ4DD");
    EXPECT_EQ(report.failure.bucket, '|');
    EXPECT_EQ(report.failure.what, "the bucket character cannot name a file");
}

TEST(FailureCauses, AnExactPathIsTakenAsItIs) {
    TempAppFolder app;
    app.write("logs/Log.adi", kInput);
    RecordingFrontEnd frontEnd("unused");
    Exporter exporter(app.path() / "site", frontEnd);
    std::filesystem::create_directory(app.path() / "site");

#ifndef _WIN32
    // The typed-name rules (any letter case) are the window's only. (Windows itself ignores
    // letter case in every path.)
    const ExportReport wrongCase =
        exporter.exportFile(app.path() / "LOGS" / "LOG.ADI", Layout::Log1);
    EXPECT_EQ(wrongCase.outcome, ExportOutcome::FileNameError);
    EXPECT_EQ(wrongCase.failure.file, app.path() / "LOGS" / "LOG.ADI");
    EXPECT_EQ(wrongCase.failure.errorNumber, ENOENT);
#endif

    const ExportReport exact = exporter.exportFile(app.path() / "logs" / "Log.adi", Layout::Log1);
    EXPECT_EQ(exact.outcome, ExportOutcome::Completed);
    EXPECT_EQ(exact.outputFolder, app.path() / "site" / "www" / "log1");
    EXPECT_EQ(exact.recordsWritten, 2);
    EXPECT_TRUE(exact.failure.what.empty());
}

} // namespace
} // namespace adif2trovak

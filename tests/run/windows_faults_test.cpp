// Real failures and names made with the parts of Windows (run under Wine by the test command):
// the export lock, a file held open without sharing, bucket names in the system's ANSI code
// page, names found without regard to letter case. (Old bucket files that cannot be deleted:
// undeletable_file_test.cpp, for every system.)

#include "io/text/code_page.hpp"
#include "log_export.hpp"
#include "output/old_files.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace adif2trovak {
namespace {

using namespace testing_support;

// GoogleTest finds PrintTo for the rows beside their types, where a using-directive is not seen.
using testing_support::PrintTo;

using Calls = std::vector<std::string>;

// The lock is the system's: while one export holds a folder, another cannot take it.
TEST(WindowsFaults, FolderLockedByAnotherExportFailsTheRunAndIsReleasedAfter) {
    LogExport log(12);
    log.app.write("www/log2/keep.dat", "x");
    {
        const auto held = realFileSystem().lockFolder(log.log2());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(realFileSystem().lockFolder(log.log2()), nullptr);
        EXPECT_EQ(log.run().outcome, ExportOutcome::ImportError);
        EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox("0")});
    }
    EXPECT_EQ(log.run().recordsWritten, 12);
    EXPECT_EQ(log.promiseBroken(12), "");
}

// The lock's own file has a name of its own: a user's file named like the lock file of old
// stays as it was, and nothing else stays behind.
TEST(WindowsFaults, LockLeavesAUsersFileAsItWas) {
    LogExport log(12);
    log.app.write("www/log2/adif2trovak.lock", "mine");
    EXPECT_EQ(log.run().recordsWritten, 12);
    EXPECT_EQ(log.promiseBroken(12), "");
    EXPECT_EQ(readFile(log.log2() / "adif2trovak.lock"), "mine");
    EXPECT_EQ(fileNames(log.log2()), (Calls{"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt",
                                            "adif2trovak.lock", "manifest.json"}));
}

struct LeftLockFileCase {
    const char* name;
    const char* bytes; // of a file of the lock file's name that nobody holds
    bool taken;        // whether the export takes the lock
};

// An empty file of the lock file's name that nobody holds is what an export leaves behind when
// its machine stops (a power cut): the next export takes it over. One that holds anything is
// not the lock's: the export is refused and the file stays as it was.
const LeftLockFileCase kLeftLockFileCases[] = {
    {"empty_after_a_power_cut", "", true},
    {"holding_something", "mine", false},
};

class WindowsLeftLockFile : public testing::TestWithParam<LeftLockFileCase> {};

TEST_P(WindowsLeftLockFile, IsTakenOverOnlyWhenItIsTheLocks) {
    constexpr const char* kLockFileName =
        ".adif2trovak-export-4f9c21d7-8be3-4a65-b0d2-71e5c3a98f46";
    LogExport log(12);
    log.app.write(std::string("www/log2/") + kLockFileName, GetParam().bytes);

    const ExportReport report = log.run();

    if (GetParam().taken) {
        EXPECT_EQ(report.recordsWritten, 12);
        EXPECT_EQ(log.promiseBroken(12), "");
        EXPECT_EQ(fileNames(log.log2()),
                  (Calls{"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt", "manifest.json"}));
    } else {
        EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
        EXPECT_EQ(report.failure.what, "cannot lock the output folder");
        EXPECT_EQ(readFile(log.log2() / kLockFileName), GetParam().bytes);
        EXPECT_EQ(fileNames(log.log2()), Calls{kLockFileName});
    }
}

INSTANTIATE_TEST_SUITE_P(WindowsFaults, WindowsLeftLockFile, testing::ValuesIn(kLeftLockFileCases),
                         testing_support::rowName);

struct ReasonCase {
    const char* name;
    // Fails one operation in `folder`, which holds "held.txt", open by another handle that
    // shares nothing; gives the reason the operation left.
    int (*fail)(const std::filesystem::path& folder);
    const char* words;
};

const ReasonCase kReasonCases[] = {
    {"open_a_file_held_without_sharing",
     [](const std::filesystem::path& folder) {
         errno = 0;
         return realFileSystem().openRead(folder / "held.txt") ? 0 : errno;
     },
     "the file is in use by another program"},
    {"delete_a_file_held_without_sharing",
     [](const std::filesystem::path& folder) {
         const auto failure = deleteTxtFiles(realFileSystem(), folder);
         return failure ? failure->errorNumber : 0;
     },
     "the file is in use by another program"},
    {"create_a_file_of_an_invalid_name",
     [](const std::filesystem::path& folder) {
         errno = 0;
         return realFileSystem().createFile(folder / "a<b.txt") ? 0 : errno;
     },
     "the file name is not valid"},
    {"create_a_file_in_a_missing_folder",
     [](const std::filesystem::path& folder) {
         errno = 0;
         return realFileSystem().createFile(folder / "missing" / "Q.txt") ? 0 : errno;
     },
     "No such file or directory"},
};

class WindowsReasons : public testing::TestWithParam<ReasonCase> {};

// Each failure carries the system's reason, and it reads in plain words.
TEST_P(WindowsReasons, AreGivenInPlainWords) {
    TempAppFolder app;
    app.write("held.txt", "x");
    const HANDLE holder = ::CreateFileW((app.path() / "held.txt").c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const int reason = GetParam().fail(app.path());
    ::CloseHandle(holder);
    EXPECT_NE(reason, 0);
    EXPECT_EQ(reasonText(reason), GetParam().words) << reason;
}

INSTANTIATE_TEST_SUITE_P(WindowsFaults, WindowsReasons, testing::ValuesIn(kReasonCases),
                         testing_support::rowName);

// A first byte above 127 names its bucket file through the ANSI code page: in 1252, 0xC4 is
// "Ä" and 0x80 is "€"; the line keeps the input's bytes.
TEST(WindowsNames, BucketFilesAreNamedThroughTheAnsiCodePage) {
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is " << ::GetACP() << ", not 1252";
    }
    LogExport log("<EOH>\r\n" + rec("\xc4QQ1") + rec("\x80QQ2") + "\r\n");
    ASSERT_EQ(log.run().recordsWritten, 2);
    EXPECT_EQ(readFile(log.log2() / L"\u00c4.txt").substr(38, 4), "\xc4QQ1");
    EXPECT_EQ(readFile(log.log2() / L"\u20ac.txt").substr(38, 4), "\x80QQ2");
}

// The system takes "ä.txt" and "Ä.txt" for one name: calls starting with 0xE4 and 0xC4 share
// that one bucket file, their lines in record order.
TEST(WindowsNames, BucketCharactersEqualButForCaseShareOneFileInRecordOrder) {
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is " << ::GetACP() << ", not 1252";
    }
    LogExport log("<EOH>\r\n" + rec("\xe4QQ1") + rec("\xc4QQ2") + rec("\xe4QQ3") + "\r\n");
    const ExportReport report = log.run();
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    ASSERT_EQ(report.recordsWritten, 3);
    // One bucket file, which the manifest names as the system does.
    ASSERT_EQ(fileNames(log.log2()).size(), 2u);
    EXPECT_EQ(manifestBroken(log.log2(), 3), "");
    const std::string lines = readFile(log.log2() / L"\u00e4.txt");
    ASSERT_EQ(lines.size(), 3 * 73u);
    EXPECT_EQ(lines.substr(38, 4), "\xe4QQ1");
    EXPECT_EQ(lines.substr(73 + 38, 4), "\xc4QQ2");
    EXPECT_EQ(lines.substr(2 * 73 + 38, 4), "\xe4QQ3");
}

// The system finds names without regard to letter case: a typed name in capitals opens the
// file, and an old "q.txt" is the bucket file "Q.txt" emptied by the export.
TEST(WindowsNames, LetterCaseOfNamesIsTheSystemsAffair) {
    TempAppFolder app;
    app.write("Logs/My Log.adi", "<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    app.write("www/log2/q.txt", "old\r\n");
    RecordingFrontEnd frontEnd("LOGS\\MY LOG.ADI");
    Exporter exporter(app.path(), frontEnd);
    EXPECT_EQ(exporter.exportCommand(Layout::Log2).recordsWritten, 1);
    const auto names = fileNames(app.path() / "www" / "log2");
    ASSERT_EQ(names, (Calls{"Q.txt", "manifest.json"}));
    EXPECT_EQ(readFile(app.path() / "www" / "log2" / "Q.txt").substr(38, 5), "QQ1AA");
}

} // namespace
} // namespace adif2trovak

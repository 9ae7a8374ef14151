// Real failures and names made with the parts of Windows (run under Wine by the test command):
// a bucket file another program holds open, the export lock, bucket names in the system's ANSI
// code page, names found without regard to letter case.

#include "io/code_page.hpp"
#include "run/exporter.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace adif2trovak {
namespace {

using namespace testing_support;

using Calls = std::vector<std::string>;

// A file held open by another program that did not allow deleting it, as an editor or a
// web server may: the export cannot empty its folder, so it writes nothing.
TEST(WindowsFaults, BucketFileHeldOpenEndsTheRunBeforeAnythingIsWritten) {
    LogExport log(20);
    log.app.write("www/log2/Q.txt", kOldLog2Line);
    const auto old = log.log2() / "Q.txt";
    const HANDLE holder =
        ::CreateFileW(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    const ExportReport report = log.run();
    ::CloseHandle(holder);

    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.recordsWritten, 0);
    EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox("0")});
    EXPECT_EQ(readFile(old), kOldLog2Line);
    EXPECT_EQ(fileNames(log.log2()), Calls{"Q.txt"});
}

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
    ASSERT_EQ(fileNames(log.log2()).size(), 1u);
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
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(readFile(app.path() / "www" / "log2" / "Q.txt").substr(38, 5), "QQ1AA");
}

} // namespace
} // namespace adif2trovak

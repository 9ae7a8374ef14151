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

using testing_support::fileNames;
using testing_support::importErrorBox;
using testing_support::logOf;
using testing_support::promiseBroken;
using testing_support::readFile;
using testing_support::rec;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

using Calls = std::vector<std::string>;

// A file held open by another program that did not allow deleting it, as an editor or a
// web server may: the export cannot empty its folder, so it writes nothing.
TEST(WindowsFaults, BucketFileHeldOpenEndsTheRunBeforeAnythingIsWritten) {
    TempAppFolder app;
    const std::string oldLine = std::string(38, ' ') + "QQ0OLD    \r\n";
    app.write("www/log2/Q.txt", oldLine);
    const auto old = app.path() / "www" / "log2" / "Q.txt";
    const HANDLE holder =
        ::CreateFileW(old.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    Calls calls;
    app.write("adif.txt", logOf(20, calls));
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);

    const ExportReport report = exporter.exportCommand(Layout::Log2);
    ::CloseHandle(holder);

    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.recordsWritten, 0);
    EXPECT_EQ(frontEnd.boxes, Calls{importErrorBox("0")});
    EXPECT_EQ(readFile(old), oldLine);
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), Calls{"Q.txt"});
}

// The lock is the system's: while one export holds a folder, another cannot take it.
TEST(WindowsFaults, FolderLockedByAnotherExportFailsTheRunAndIsReleasedAfter) {
    TempAppFolder app;
    Calls calls;
    app.write("adif.txt", logOf(12, calls));
    app.write("www/log2/keep.dat", "x");
    const auto folder = app.path() / "www" / "log2";
    {
        const auto held = realFileSystem().lockFolder(folder);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(realFileSystem().lockFolder(folder), nullptr);
        RecordingFrontEnd frontEnd;
        Exporter exporter(app.path(), frontEnd);
        EXPECT_EQ(exporter.exportCommand(Layout::Log2).outcome, ExportOutcome::ImportError);
        EXPECT_EQ(frontEnd.boxes, Calls{importErrorBox("0")});
    }
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);
    EXPECT_EQ(exporter.exportCommand(Layout::Log2).recordsWritten, 12);
    EXPECT_EQ(promiseBroken(folder, calls, 12), "");
}

// A first byte above 127 names its bucket file through the ANSI code page: in 1252, 0xC4 is
// "Ä" and 0x80 is "€"; the line keeps the input's bytes.
TEST(WindowsNames, BucketFilesAreNamedThroughTheAnsiCodePage) {
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is " << ::GetACP() << ", not 1252";
    }
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + rec("\xc4QQ1") + rec("\x80QQ2") + "\r\n");
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);
    ASSERT_EQ(exporter.exportCommand(Layout::Log2).recordsWritten, 2);
    const auto folder = app.path() / "www" / "log2";
    EXPECT_EQ(readFile(folder / L"\u00c4.txt").substr(38, 4), "\xc4QQ1");
    EXPECT_EQ(readFile(folder / L"\u20ac.txt").substr(38, 4), "\x80QQ2");
}

// The system takes "ä.txt" and "Ä.txt" for one name: calls starting with 0xE4 and 0xC4 share
// that one bucket file, their lines in record order.
TEST(WindowsNames, BucketCharactersEqualButForCaseShareOneFileInRecordOrder) {
    if (::GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is " << ::GetACP() << ", not 1252";
    }
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + rec("\xe4QQ1") + rec("\xc4QQ2") + rec("\xe4QQ3") + "\r\n");
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);
    const ExportReport report = exporter.exportCommand(Layout::Log2);
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    ASSERT_EQ(report.recordsWritten, 3);
    const auto folder = app.path() / "www" / "log2";
    ASSERT_EQ(fileNames(folder).size(), 1u);
    const std::string lines = readFile(folder / L"\u00e4.txt");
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

// Failures of the run's file operations, one call at a time: the message that ends the run, the
// bucket files that stay, every file closed, and a clean next run.

#include "faulty_file_system.hpp"
#include "run/exporter.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <map>

namespace adif2trovak {
namespace {

using testing_support::FaultyFileSystem;
using testing_support::FileOp;
using testing_support::importErrorBox;
using testing_support::kEndBox;
using testing_support::kFileNameBox;
using testing_support::log2Calls;
using testing_support::readFile;
using testing_support::rec;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

using Calls = std::vector<std::string>;
// The calls of each bucket file of a folder, by file name.
using Buckets = std::map<std::string, Calls>;

Buckets bucketsIn(const std::filesystem::path& folder) {
    Buckets buckets;
    for (const auto& name : testing_support::fileNames(folder)) {
        buckets[name] = log2Calls(folder / name);
    }
    return buckets;
}

// Records the bucket files as they stand on disk whenever a message box comes up.
class SnapshotFrontEnd : public RecordingFrontEnd {
public:
    explicit SnapshotFrontEnd(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        atLastBox = bucketsIn(m_folder);
        RecordingFrontEnd::showMessage(text, style, title);
    }
    Buckets atLastBox;

private:
    std::filesystem::path m_folder;
};

// Five records over two buckets, one per line; with reads of at most 64 bytes the run needs
// seven reads: the header scan's, one after the seek behind "<EOH>" (which completes QQ1AA),
// one more for each of the four other records, and the one that finds the end.
const std::string kInput = "<ADIF_VER:5>3.1.4<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec("SV2BB") +
                           "\r\n" + rec("QQ3CC") + "\r\n" + rec("SV4DD") + "\r\n" + rec("QQ5EE") +
                           "\r\n";
constexpr std::size_t kReadLimit = 64;
// A LOG2 line left by an earlier run, which only emptying the folder removes.
const std::string kOldLine = std::string(38, ' ') + "QQ0OLD    \r\n";

struct FaultCase {
    const char* name;
    FileOp op;
    int call;           // which call of `op` fails, from 1
    bool oldBucketFile; // www/log2/Q.txt exists before the run
    const char* box;    // the caption in "QSONr: ...", or "end" or "name" for those boxes
    Buckets buckets;    // www/log2 after the run
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

const Buckets kAllFive = {{"Q.txt", {"QQ1AA", "QQ3CC", "QQ5EE"}}, {"S.txt", {"SV2BB", "SV4DD"}}};

const FaultCase kFaultCases[] = {
    // The name check opens the file first: its failure is the file-name error, nothing touched.
    {"name_check_open", FileOp::OpenInput, 1, false, "name", {}},
    {"run_open", FileOp::OpenInput, 2, false, "0", {}},
    {"read_in_header", FileOp::Read, 1, false, "0", {}},
    {"read_behind_header", FileOp::Read, 2, false, "0", {}},
    {"read_third_record",
     FileOp::Read,
     4,
     false,
     " 2",
     {{"Q.txt", {"QQ1AA"}}, {"S.txt", {"SV2BB"}}}},
    {"read_at_end", FileOp::Read, 7, false, " 5", kAllFive},
    {"seek_behind_header", FileOp::Seek, 1, false, "0", {}},
    // Folder failures are not reported; a missing folder shows when a bucket cannot be opened.
    {"create_www", FileOp::CreateFolder, 1, false, "0", {}},
    {"create_log2", FileOp::CreateFolder, 2, false, "0", {}},
    {"create_www_that_exists", FileOp::CreateFolder, 1, true, "end", kAllFive},
    // The old bucket file stays and the run appends to it.
    {"delete",
     FileOp::Delete,
     1,
     true,
     "end",
     {{"Q.txt", {"QQ0OLD", "QQ1AA", "QQ3CC", "QQ5EE"}}, {"S.txt", {"SV2BB", "SV4DD"}}}},
    {"open_first_bucket", FileOp::OpenBucket, 1, false, "0", {}},
    {"open_second_bucket", FileOp::OpenBucket, 2, false, " 1", {{"Q.txt", {"QQ1AA"}}}},
    // Lines are written when the files are closed at the end, in the order of their records:
    // a failing write ends the run before the record it lost, as if the files had been
    // written line by line. A bucket file first opened after that record stays, empty.
    {"write_first_record", FileOp::Write, 1, false, "0", {{"Q.txt", {}}, {"S.txt", {}}}},
    {"write_second_record", FileOp::Write, 2, false, " 1", {{"Q.txt", {"QQ1AA"}}, {"S.txt", {}}}},
    {"write_last_record",
     FileOp::Write,
     5,
     false,
     " 4",
     {{"Q.txt", {"QQ1AA", "QQ3CC"}}, {"S.txt", {"SV2BB", "SV4DD"}}}},
    {"close_first_bucket", FileOp::Close, 1, false, " 5", kAllFive},
    {"close_second_bucket", FileOp::Close, 2, false, " 5", kAllFive},
};

class FaultInjection : public testing::TestWithParam<FaultCase> {
protected:
    std::filesystem::path log2() const { return app.path() / "www" / "log2"; }

    TempAppFolder app;
    FaultyFileSystem fileSystem;
};

TEST_P(FaultInjection, EndsTheRunWithItsMessageAndKeepsWhatWasWritten) {
    const FaultCase& c = GetParam();
    app.write("adif.txt", kInput);
    if (c.oldBucketFile) {
        app.write("www/log2/Q.txt", kOldLine);
    }
    fileSystem.limitReads(kReadLimit);
    fileSystem.failCall(c.op, c.call);
    SnapshotFrontEnd frontEnd(log2());
    Exporter exporter(app.path(), frontEnd, fileSystem);

    exporter.exportCommand(Layout::Log2);

    const std::string box = c.box;
    const std::string expected = box == "end"    ? kEndBox
                                 : box == "name" ? kFileNameBox
                                                 : importErrorBox(box);
    EXPECT_EQ(frontEnd.boxes, Calls{expected});
    EXPECT_EQ(bucketsIn(log2()), c.buckets);
    // The files stood on disk as they are now when the box came up.
    EXPECT_EQ(frontEnd.atLastBox, c.buckets);
    EXPECT_EQ(fileSystem.openFiles(), 0);
    EXPECT_GE(fileSystem.calls(c.op), c.call) << "the chosen call never came";
    if (box == "name") {
        EXPECT_FALSE(std::filesystem::exists(app.path() / "www"));
    }

    // The next run of the same window counts from 0 and writes only its own records.
    frontEnd.events.clear();
    frontEnd.boxes.clear();
    app.write("adif.txt", "<EOH>\r\n" + rec("QQ9ZZ") + "\r\n");
    const ExportReport next = exporter.exportCommand(Layout::Log2);
    EXPECT_EQ(next.outcome, ExportOutcome::Completed);
    EXPECT_EQ(frontEnd.events, (Calls{"caption  1", kEndBox}));
    EXPECT_EQ(bucketsIn(log2()), (Buckets{{"Q.txt", {"QQ9ZZ"}}}));
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, FaultInjection, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bucket's lines are written once 16 KiB of them are buffered. When that write fails,
// partly or wholly, the run ends before the first record whose line did not reach its file:
// the other bucket keeps exactly the lines of the records before it, and the counter shows
// the records that are on disk.
struct FlushCase {
    const char* name;
    std::size_t bytesWritten; // of the failing write
    const char* caption;
    std::size_t qLines; // whole lines in Q.txt
    std::size_t sLines;
    friend void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }
};

constexpr FlushCase kFlushCases[] = {
    {"nothing_written", 0, "0", 0, 0},
    {"ten_lines_and_a_bit", 73 * 10 + 5, " 20", 10, 10},
};

class FaultInjectionFlush : public testing::TestWithParam<FlushCase> {};

TEST_P(FaultInjectionFlush, FailedWriteOfAFullBufferEndsTheRunBeforeTheFirstLostRecord) {
    const FlushCase& c = GetParam();
    TempAppFolder app;
    std::string adif = "<EOH>\r\n";
    for (int n = 1; n <= 300; ++n) {
        adif += rec("QQ" + std::to_string(2 * n - 1)) + rec("SV" + std::to_string(2 * n)) + "\r\n";
    }
    app.write("adif.txt", adif);
    FaultyFileSystem fileSystem;
    fileSystem.failCall(FileOp::Write, 1);
    fileSystem.writePartly(c.bytesWritten);
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd, fileSystem);

    const ExportReport report = exporter.exportCommand(Layout::Log2);

    EXPECT_EQ(report.recordsWritten, static_cast<long>(c.qLines + c.sLines));
    EXPECT_EQ(frontEnd.boxes, Calls{importErrorBox(c.caption)});
    EXPECT_EQ(frontEnd.caption, c.caption);
    const auto folder = app.path() / "www" / "log2";
    // Q.txt may end in the part of a line that the failing write got out.
    EXPECT_EQ(readFile(folder / "Q.txt").size(), c.bytesWritten);
    const Calls s = log2Calls(folder / "S.txt");
    ASSERT_EQ(s.size(), c.sLines);
    if (c.sLines > 0) {
        EXPECT_EQ(s.back(), "SV" + std::to_string(2 * c.sLines));
    }
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, FaultInjectionFlush, testing::ValuesIn(kFlushCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Real failures of the file system, beyond those of the export run tests.
TEST(RealFaults, BucketFileThatIsAFolderEndsTheRunAtItsFirstRecord) {
    TempAppFolder app;
    app.write("www/log2/S.txt/keep.dat", "x");
    app.write("adif.txt", kInput);
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);

    exporter.exportCommand(Layout::Log2);

    EXPECT_EQ(frontEnd.boxes, Calls{importErrorBox(" 1")});
    EXPECT_EQ(log2Calls(app.path() / "www" / "log2" / "Q.txt"), Calls{"QQ1AA"});
    EXPECT_EQ(readFile(app.path() / "www" / "log2" / "S.txt" / "keep.dat"), "x");
}

struct BadBucketCase {
    const char* name;
    const char* call;
    friend void PrintTo(const BadBucketCase& c, std::ostream* os) { *os << c.name; }
};

// Characters that would leave the folder, or cannot stand in a file name on Windows or Linux.
constexpr BadBucketCase kBadBuckets[] = {
    {"backslash", "\\QQ1"}, {"colon", ":QQ1"},  {"tab", "\tQQ1"},
    {"delete", "\x7fQQ1"},  {"quote", "\"QQ1"}, {"pipe", "|QQ1"},
};

class RealBadBucket : public testing::TestWithParam<BadBucketCase> {};

TEST_P(RealBadBucket, EndsTheRunAndWritesNothingOutsideTheFolder) {
    TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec(GetParam().call) + "\r\n" +
                              rec("QQ2BB") + "\r\n");
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);

    exporter.exportCommand(Layout::Log2);

    EXPECT_EQ(frontEnd.boxes, Calls{importErrorBox(" 1")});
    EXPECT_EQ(testing_support::fileNames(app.path()), (Calls{"adif.txt", "www"}));
    EXPECT_EQ(testing_support::fileNames(app.path() / "www"), Calls{"log2"});
    EXPECT_EQ(bucketsIn(app.path() / "www" / "log2"), (Buckets{{"Q.txt", {"QQ1AA"}}}));
}

INSTANTIATE_TEST_SUITE_P(RealFaults, RealBadBucket, testing::ValuesIn(kBadBuckets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace adif2trovak

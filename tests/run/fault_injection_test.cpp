// Failures of the run's file operations, one call at a time: the message that ends the run, the
// bucket files that stay, every file closed, and a clean next run.

#include "faulty_file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "log_export.hpp"
#include "output/bucket_files.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace adif2trovak {
namespace {

using namespace testing_support;
// GoogleTest finds PrintTo for the rows beside their types, where a using-directive is not seen.
using testing_support::PrintTo;

using Calls = std::vector<std::string>;
// The calls of each bucket file of a folder, by file name.
using Buckets = std::map<std::string, Calls>;

Buckets bucketsIn(const std::filesystem::path& folder) {
    Buckets buckets;
    for (const auto& name : fileNames(folder)) {
        // The export's lock file stands beside the bucket files while it runs; the manifest is
        // checked on its own.
        if (name == "adif2trovak.lock" || name == "manifest.json") {
            continue;
        }
        buckets[name] = log2Calls(folder / utf8Path(name));
    }
    return buckets;
}

// The manifest of a folder: its text, or "none".
std::string manifestIn(const std::filesystem::path& folder) {
    return std::filesystem::exists(folder / "manifest.json") ? readFile(folder / "manifest.json")
                                                             : "none";
}

// Records the bucket files of www/log2 and its manifest as they stand on disk whenever a
// message box comes up.
class SnapshotFrontEnd : public RecordingFrontEnd {
public:
    explicit SnapshotFrontEnd(const TempAppFolder& app) : m_folder(app.path() / "www" / "log2") {}
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        atLastBox = bucketsIn(m_folder);
        manifestAtLastBox = manifestIn(m_folder);
        RecordingFrontEnd::showMessage(text, style, title);
    }
    Buckets atLastBox;
    std::string manifestAtLastBox;

private:
    std::filesystem::path m_folder;
};

// Five records over two buckets, one per line; with reads of at most 64 bytes the run needs
// six reads: the header scan's, one after the seek behind "<EOH>" (which completes QQ1AA) and
// one more for each of the four other records. The end is the file's size at open.
const std::string kInput = "<ADIF_VER:5>3.1.4<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec("SV2BB") +
                           "\r\n" + rec("QQ3CC") + "\r\n" + rec("SV4DD") + "\r\n" + rec("QQ5EE") +
                           "\r\n";
constexpr std::size_t kReadLimit = 64;

struct FaultCase {
    const char* name;
    FileOp op;
    int call;           // which call of `op` fails, from 1
    bool oldBucketFile; // www/log2/Q.txt and a manifest naming it exist before the run
    const char* box;    // the caption in "QSONr: ...", or "end" or "name" for those boxes
    Buckets buckets;    // www/log2 after the run
};

const Buckets kAllFive = {{"Q.txt", {"QQ1AA", "QQ3CC", "QQ5EE"}}, {"S.txt", {"SV2BB", "SV4DD"}}};
const Buckets kOldExport = {{"Q.txt", {"QQ0OLD"}}};
const std::string kOldManifest = R"({"format":1,"layout":"LOG2","contacts":1,)"
                                 R"("updated":"2026-01-01T00:00:00Z","buckets":["Q.txt"]})"
                                 "\n";

const FaultCase kFaultCases[] = {
    // The name check opens the file, and the run reads what it opened: the one open's failure
    // is the file-name error, nothing touched.
    {"name_check_open", FileOp::OpenInput, 1, false, "name", {}},
    // The folder is prepared once the header's end is found: before that, nothing is touched.
    {"read_in_header", FileOp::Read, 1, true, "0", {{"Q.txt", {"QQ0OLD"}}}},
    {"read_behind_header", FileOp::Read, 2, false, "0", {}},
    {"read_third_record",
     FileOp::Read,
     4,
     false,
     " 2",
     {{"Q.txt", {"QQ1AA"}}, {"S.txt", {"SV2BB"}}}},
    {"read_of_last_record",
     FileOp::Read,
     6,
     false,
     " 4",
     {{"Q.txt", {"QQ1AA", "QQ3CC"}}, {"S.txt", {"SV2BB", "SV4DD"}}}},
    {"seek_behind_header", FileOp::Seek, 1, false, "0", {}},
    // Folder failures are not reported; a missing folder shows when a bucket cannot be opened.
    {"create_www", FileOp::CreateFolder, 1, false, "0", {}},
    {"create_log2", FileOp::CreateFolder, 2, false, "0", {}},
    {"create_www_that_exists", FileOp::CreateFolder, 1, true, "end", kAllFive},
    // An old bucket file that cannot be deleted ends the run before anything is written: the
    // run never appends to old lines.
    {"delete", FileOp::Delete, 1, true, "0", {{"Q.txt", {"QQ0OLD"}}}},
    // Another export holds the folder (or it cannot be locked): nothing is deleted.
    {"lock", FileOp::Lock, 1, true, "0", {{"Q.txt", {"QQ0OLD"}}}},
    {"open_first_bucket", FileOp::OpenBucket, 1, false, "0", {}},
    {"open_second_bucket", FileOp::OpenBucket, 2, false, " 1", {{"Q.txt", {"QQ1AA"}}}},
    // The five lines are written when the files are closed at the end, one write per bucket
    // file: a failing write cuts back every write before it, so no record is on disk. A bucket
    // file first opened in that round stays, empty.
    {"write_first_bucket", FileOp::Write, 1, false, "0", {{"Q.txt", {}}, {"S.txt", {}}}},
    {"write_second_bucket", FileOp::Write, 2, false, "0", {{"Q.txt", {}}, {"S.txt", {}}}},
    {"close_first_bucket", FileOp::Close, 1, false, " 5", kAllFive},
    {"close_second_bucket", FileOp::Close, 2, false, " 5", kAllFive},
    // The manifest goes before the old files and comes after the new ones, each whole: one
    // that cannot be put aside keeps every old file; one that cannot be written leaves the
    // folder without one, which says the log is incomplete.
    {"old_manifest_cannot_go", FileOp::Replace, 1, true, "0", kOldExport},
    {"create_manifest", FileOp::OpenBucket, 3, false, " 5", kAllFive},
    {"write_manifest", FileOp::Write, 3, true, " 5", kAllFive},
    {"close_manifest", FileOp::Close, 3, false, " 5", kAllFive},
    {"manifest_into_place", FileOp::Replace, 2, true, " 5", kAllFive},
};

class FaultInjection : public testing::TestWithParam<FaultCase> {
protected:
    FaultyFileSystem fileSystem;
    LogExport<SnapshotFrontEnd> log{kInput, fileSystem};
};

TEST_P(FaultInjection, EndsTheRunWithItsMessageAndKeepsWhatWasWritten) {
    const FaultCase& c = GetParam();
    if (c.oldBucketFile) {
        log.app.write("www/log2/Q.txt", kOldLog2Line);
        log.app.write("www/log2/manifest.json", kOldManifest);
    }
    fileSystem.limitReads(kReadLimit);
    fileSystem.failCall(c.op, c.call);
    SnapshotFrontEnd& frontEnd = log.frontEnd;

    log.run();

    const std::string box = c.box;
    const std::string expected = box == "end"    ? kEndBox
                                 : box == "name" ? kFileNameBox
                                                 : importErrorBox(box);
    EXPECT_EQ(frontEnd.boxes, Calls{expected});
    EXPECT_EQ(bucketsIn(log.log2()), c.buckets);
    // The files stood on disk as they are now when the box came up.
    EXPECT_EQ(frontEnd.atLastBox, c.buckets);
    // A manifest names the whole export it stands for, or the old one stays whole with its
    // own; a run that failed after the old files went leaves none.
    if (box == "end") {
        EXPECT_EQ(manifestBroken(log.log2(), 5), "");
    } else if (c.oldBucketFile && c.buckets == kOldExport) {
        EXPECT_EQ(manifestIn(log.log2()), kOldManifest);
    } else {
        EXPECT_EQ(manifestIn(log.log2()), "none");
    }
    EXPECT_EQ(frontEnd.manifestAtLastBox, manifestIn(log.log2()));
    EXPECT_EQ(fileNames(log.log2()).size(), c.buckets.size() + (box == "end" ? 1 : 0) +
                                                (manifestIn(log.log2()) == kOldManifest ? 1 : 0))
        << "a file of the export's own was left";
    EXPECT_EQ(fileSystem.openFiles(), 0);
    EXPECT_GE(fileSystem.calls(c.op), c.call) << "the chosen call never came";
    if (box == "name") {
        EXPECT_FALSE(std::filesystem::exists(log.app.path() / "www"));
    }

    // The next run of the same window counts from 0 and writes only its own records.
    frontEnd.events.clear();
    frontEnd.boxes.clear();
    log.app.write("adif.txt", "<EOH>\r\n" + rec("QQ9ZZ") + "\r\n");
    const ExportReport next = log.run();
    EXPECT_EQ(next.outcome, ExportOutcome::Completed);
    EXPECT_EQ(frontEnd.events, (Calls{"caption  1", "repaint", kEndBox}));
    EXPECT_EQ(bucketsIn(log.log2()), (Buckets{{"Q.txt", {"QQ9ZZ"}}}));
    EXPECT_EQ(manifestBroken(log.log2(), 1), "");
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, FaultInjection, testing::ValuesIn(kFaultCases),
                         testing_support::rowName);

// The log is opened once, by the name check, and the run reads what it opened: a log that a
// logger renames over it meanwhile (here while the folder is being locked) waits for the next
// export. On Windows the rename fails, as the log is open, and the export is the same.
TEST(FaultInjection, TheRunReadsTheLogThatTheNameCheckOpened) {
    FaultyFileSystem fileSystem;
    LogExport log(kInput, fileSystem);
    fileSystem.beforeCall(FileOp::Lock, 1, [&log] {
        log.app.write("adif.new", "<EOH>\r\n" + rec("QQ9ZZ") + "\r\n");
        std::error_code error;
        std::filesystem::rename(log.app.path() / "adif.new", log.app.path() / "adif.txt", error);
    });

    EXPECT_EQ(log.run().outcome, ExportOutcome::Completed);

    EXPECT_EQ(fileSystem.calls(FileOp::OpenInput), 1);
    EXPECT_EQ(bucketsIn(log.log2()), kAllFive);
}

// Writes that fail as real devices do: part-way, or once the device is full, in any round of
// writes and at the end. Whatever fails, the promise holds: the bucket files hold exactly the
// lines of records 1 to N, with no torn line, and the report, the counter and the message all
// say N.
struct PromiseCase {
    const char* name;
    void (*fault)(FaultyFileSystem&);
    int recordErrorEvery; // every so many records has no time (a record error box); 0: none
    bool someWritten;     // N > 0; else N = 0
};

// Records over five buckets, 73 bytes of line each: lines for about two and three quarter
// rounds of writes. A device that fills after a round and a third fails in a later round.
constexpr std::uint64_t kLineBytes = 73;
constexpr int kPromiseRecords = static_cast<int>(BucketFiles::kRoundBytes * 11 / 4 / kLineBytes);
constexpr std::uint64_t kPromiseBytes = kPromiseRecords * kLineBytes;
constexpr std::uint64_t kSecondRound = BucketFiles::kRoundBytes * 4 / 3;

const PromiseCase kPromiseCases[] = {
    {"first_write_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Write, 1); }, 0, false},
    {"first_write_fails_part_way",
     [](FaultyFileSystem& f) {
         f.failCall(FileOp::Write, 1);
         f.writePartly(1000);
     },
     0, false},
    {"later_round_fails_part_way",
     [](FaultyFileSystem& f) {
         f.failCall(FileOp::Write, 8);
         f.writePartly(2001);
     },
     0, true},
    {"device_fills", [](FaultyFileSystem& f) { f.fillAfter(kSecondRound); }, 0, true},
    {"device_fills_at_the_last_round", [](FaultyFileSystem& f) { f.fillAfter(kPromiseBytes - 5); },
     0, true},
    {"device_fills_between_record_error_boxes",
     [](FaultyFileSystem& f) { f.fillAfter(kSecondRound); }, 997, true},
    // A file that cannot be cut back: every bucket file goes, and the run says no record.
    {"device_fills_and_a_file_cannot_be_cut_back",
     [](FaultyFileSystem& f) {
         f.fillAfter(kSecondRound);
         f.failCall(FileOp::Truncate, 2);
     },
     0, false},
};

class WriteFailure : public testing::TestWithParam<PromiseCase> {};

TEST_P(WriteFailure, LeavesExactlyTheRecordsItReports) {
    const PromiseCase& c = GetParam();
    FaultyFileSystem fileSystem;
    c.fault(fileSystem);
    LogExport log(kPromiseRecords, fileSystem, c.recordErrorEvery);

    const ExportReport report = log.run();

    const long n = report.recordsWritten;
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(log.promiseBroken(n), "");
    const std::string caption = n == 0 ? "0" : countText(n);
    ASSERT_FALSE(log.frontEnd.boxes.empty());
    EXPECT_EQ(log.frontEnd.boxes.back(), importErrorBox(caption));
    EXPECT_EQ(log.frontEnd.caption, caption);
    if (c.someWritten) {
        EXPECT_GT(n, 0);
        EXPECT_LT(n, kPromiseRecords);
    } else {
        EXPECT_EQ(n, 0);
    }
    // The tallies are those of the files on disk: the rejected records among records 1 to N,
    // and the bucket files that hold their lines.
    const long errorsOnDisk = c.recordErrorEvery == 0 ? 0 : n / c.recordErrorEvery;
    EXPECT_EQ(report.recordErrors[49], errorsOnDisk);
    int filesWithLines = 0;
    for (const auto& [name, calls] : bucketsIn(log.log2())) {
        filesWithLines += calls.empty() ? 0 : 1;
    }
    EXPECT_EQ(report.bucketFiles, filesWithLines);
    // Records beyond N are missing: no manifest claims the log whole, so that a reader is told
    // the log is incomplete rather than that a call is not in it.
    EXPECT_EQ(manifestIn(log.log2()), "none");
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, WriteFailure, testing::ValuesIn(kPromiseCases),
                         testing_support::rowName);

// Both layouts from one reading, the faults shared by their folders: each layout keeps the
// promise with the N of its own report (its files, its counter under its box, its tally, its
// manifest only when whole), LOG1's box comes before LOG2's, and at least one of them met the
// fault. The two may end at different records: a layout whose own files fail ends there, the
// other goes on.
TEST_P(WriteFailure, EachLayoutOfOneReadingKeepsThePromiseWithItsOwnCount) {
    const PromiseCase& c = GetParam();
    FaultyFileSystem fileSystem;
    c.fault(fileSystem);
    LogExport log(kPromiseRecords, fileSystem, c.recordErrorEvery);
    std::vector<std::string> captionAtEnd;
    const std::array<Layout, 2> both{Layout::Log1, Layout::Log2};

    const LayoutReports reports =
        log.exporter.exportFile(log.app.path() / "adif.txt", both, Publishing::InPlace, {},
                                {nullptr, [&](Layout, const ExportReport&) {
                                     captionAtEnd.push_back(log.frontEnd.caption);
                                 }});

    ASSERT_EQ(reports.size(), 2u);
    std::vector<std::string> closingBoxes;
    for (const std::string& box : log.frontEnd.boxes) {
        if (!box.starts_with("box[0|-] Error - ")) {
            closingBoxes.push_back(box);
        }
    }
    ASSERT_EQ(closingBoxes.size(), 2u);
    bool faultMet = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto& [layout, report] = reports[i];
        SCOPED_TRACE(layout == Layout::Log1 ? "LOG1" : "LOG2");
        EXPECT_EQ(layout, both[i]);
        const long n = report.recordsWritten;
        const auto folder = outputFolder(log.app.path(), layout);
        // Both lines have the call in characters 39 to 48 for these calls.
        EXPECT_EQ(promiseBroken(folder, log.calls, n), "");
        const long errorsOnDisk = c.recordErrorEvery == 0 ? 0 : n / c.recordErrorEvery;
        EXPECT_EQ(report.recordErrors[49], errorsOnDisk);
        int filesWithLines = 0;
        for (const auto& [name, calls] : bucketsIn(folder)) {
            filesWithLines += calls.empty() ? 0 : 1;
        }
        EXPECT_EQ(report.bucketFiles, filesWithLines);
        if (report.outcome == ExportOutcome::Completed) {
            EXPECT_EQ(n, kPromiseRecords);
            EXPECT_EQ(closingBoxes[i], kEndBox);
            EXPECT_NE(manifestIn(folder), "none");
        } else {
            faultMet = true;
            EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
            if (n > 0) {
                EXPECT_EQ(closingBoxes[i], importErrorBox(countText(n)));
            }
            EXPECT_EQ(manifestIn(folder), "none");
        }
        if (n > 0) {
            EXPECT_EQ(captionAtEnd[i], countText(n));
        }
    }
    EXPECT_TRUE(faultMet);
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

// A stop signal (Ctrl-C, a service stop, a closed terminal) that comes at any moment of a run:
// the run ends at its next safe point with the records of the rounds on disk, says how many,
// shows no box, and lets the folder go.
struct StopMoment {
    const char* name;
    FileOp op;
    int call;
    bool beforeAnyLine;      // no line is written before the stop
    bool beforePreparing;    // the stop comes before the output folder is prepared
    int linesWithoutEnd = 0; // lines behind the records that no "<EOR>" ends
    int oldFiles = 1;        // bucket files of an earlier export in the folder
};

const StopMoment kStopMoments[] = {
    // The run's first read, of the header: the folder is not touched yet.
    {"while_the_header_is_read", FileOp::Read, 1, true, true},
    // The old files are being deleted: every one of them stays.
    {"while_old_files_are_deleted", FileOp::Delete, 1, true, true, 0, 2000},
    // The seek behind the header, once the old files are gone: nothing written yet.
    {"before_the_first_round", FileOp::Seek, 1, true, false},
    // Reads of 64 KB: the fortieth comes in the middle of the log, between two rounds.
    {"between_rounds", FileOp::Read, 40, false, false},
    // In the middle of a round's writes, one file written and four to go.
    {"inside_a_write", FileOp::Write, 2, false, false},
    // A record begun behind the others that never ends (a logger that died, a CSV file pasted
    // in): its lines make no batch of records, and the read comes in the middle of them.
    {"inside_a_record_that_never_ends", FileOp::Read, 100, false, false, 100000},
};

#ifdef _WIN32
// Ctrl-C, Ctrl-Break, and the console's closing, logoff or shutdown (told as SIGTERM).
const int kStopSignalNumbers[] = {SIGINT, SIGBREAK, SIGTERM};
#else
const int kStopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
#endif

class StopSignal : public testing::TestWithParam<std::tuple<StopMoment, int>> {};

TEST_P(StopSignal, EndsTheRunWithWholeFilesAndSaysHowMany) {
    const auto& [moment, signal] = GetParam();
    FaultyFileSystem fileSystem;
    fileSystem.limitReads(64 * 1024);
    fileSystem.beforeCall(moment.op, moment.call, [signal = signal] { std::raise(signal); });
    LogExport log(kPromiseRecords, fileSystem);
    log.app.write("www/log2/0.txt", kOldLog2Line);
    log.app.write("www/log2/manifest.json", kOldManifest);
    Calls oldFiles{"0.txt", "manifest.json"};
    for (int file = 1; file < moment.oldFiles; ++file) {
        oldFiles.push_back("old" + std::to_string(file) + ".txt");
        log.app.write("www/log2/" + oldFiles.back(), kOldLog2Line);
    }
    std::sort(oldFiles.begin(), oldFiles.end());
    const std::size_t recordsBytes = log.adif.size();
    for (int line = 0; line < moment.linesWithoutEnd; ++line) {
        log.adif += "<CALL:6>QQ1ABC<QSO_DATE:8>20240101<MODE:2>CW\r\n";
    }
    log.app.write("adif.txt", log.adif);
    if (moment.linesWithoutEnd > 0) {
        ASSERT_GT((moment.call - 1) * 64 * 1024, recordsBytes) << "the signal comes too early";
        ASSERT_LT(moment.call * 64 * 1024, log.adif.size()) << "the signal comes too late";
    }

    const ExportReport report = log.run();

    ASSERT_GE(fileSystem.calls(moment.op), moment.call) << "the signal was never sent";
    if (moment.op == FileOp::Read) {
        // Heard before the next block is read, whatever the block holds.
        EXPECT_EQ(fileSystem.calls(FileOp::Read), moment.call);
    }
    const long n = report.recordsWritten;
    EXPECT_EQ(report.outcome, ExportOutcome::Interrupted);
    EXPECT_EQ(report.stopSignal, signal);
    EXPECT_EQ(report.failure.what, "the run was interrupted by " + signalName(signal));
    EXPECT_EQ(report.previousExportKept, moment.beforePreparing);
    if (moment.beforePreparing) {
        EXPECT_EQ(fileNames(log.log2()), oldFiles);
        EXPECT_EQ(readFile(log.log2() / "0.txt"), kOldLog2Line);
        EXPECT_EQ(manifestIn(log.log2()), kOldManifest);
    } else {
        EXPECT_EQ(log.promiseBroken(n), "");
        EXPECT_EQ(manifestIn(log.log2()), "none");
    }
    EXPECT_LT(n, kPromiseRecords);
    if (moment.beforeAnyLine) {
        EXPECT_EQ(n, 0);
    } else {
        EXPECT_GT(n, 0);
    }
    EXPECT_EQ(log.frontEnd.caption, n == 0 ? "0" : countText(n));
    EXPECT_TRUE(log.frontEnd.boxes.empty());
    EXPECT_EQ(fileSystem.openFiles(), 0);

    // The signal was taken by the run alone, and the folder is free for the next export.
    log.frontEnd.boxes.clear();
    log.app.write("adif.txt", "<EOH>\r\n" + rec("QQ9ZZ") + "\r\n");
    EXPECT_EQ(log.run().outcome, ExportOutcome::Completed);
    EXPECT_EQ(bucketsIn(log.log2()), (Buckets{{"Q.txt", {"QQ9ZZ"}}}));
    EXPECT_EQ(manifestBroken(log.log2(), 1), "");
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, StopSignal,
                         testing::Combine(testing::ValuesIn(kStopMoments),
                                          testing::ValuesIn(kStopSignalNumbers)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    signalName(std::get<1>(info.param));
                         });

// A stop during one reading for both layouts: before the folders are touched, LOG1 reports it
// and LOG2, as a run not begun, reports nothing; in the middle of the log both stop, and each
// folder holds the records of its own report.
TEST(FaultInjection, AStopDuringBothLayoutsLeavesEachTheRecordsItReports) {
    for (const StopMoment& moment : {kStopMoments[0], kStopMoments[3]}) {
        SCOPED_TRACE(moment.name);
        FaultyFileSystem fileSystem;
        fileSystem.limitReads(64 * 1024);
        fileSystem.beforeCall(moment.op, moment.call, [] { std::raise(SIGTERM); });
        LogExport log(kPromiseRecords, fileSystem);
        const std::array<Layout, 2> both{Layout::Log1, Layout::Log2};
        const StopSignals stopSignals;

        const LayoutReports reports = log.exporter.exportFile(
            log.app.path() / "adif.txt", both, Publishing::InPlace, stopSignals.token(), {});

        ASSERT_EQ(reports.size(), moment.beforePreparing ? 1u : 2u);
        for (const auto& [layout, report] : reports) {
            EXPECT_EQ(report.outcome, ExportOutcome::Interrupted);
            EXPECT_EQ(report.previousExportKept, moment.beforePreparing);
            EXPECT_EQ(promiseBroken(outputFolder(log.app.path(), layout), log.calls,
                                    report.recordsWritten),
                      "");
            EXPECT_EQ(report.recordsWritten > 0, !moment.beforeAnyLine);
            EXPECT_LT(report.recordsWritten, kPromiseRecords);
        }
        EXPECT_TRUE(log.frontEnd.boxes.empty());
        EXPECT_EQ(fileSystem.openFiles(), 0);
    }
}

// Real failures of the file system, beyond those of the export run tests.
TEST(RealFaults, BucketFileThatIsAFolderEndsTheRunAtItsFirstRecord) {
    LogExport log(kInput);
    log.app.write("www/log2/S.txt/keep.dat", "x");

    log.run();

    EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox(" 1")});
    EXPECT_EQ(log2Calls(log.log2() / "Q.txt"), Calls{"QQ1AA"});
    EXPECT_EQ(readFile(log.log2() / "S.txt" / "keep.dat"), "x");
}

struct BadBucketCase {
    const char* name;
    const char* call;
};

// Characters that would leave the folder, or cannot stand in a file name on Windows or Linux.
constexpr BadBucketCase kBadBuckets[] = {
    {"backslash", "\\QQ1"}, {"colon", ":QQ1"},  {"tab", "\tQQ1"},
    {"delete", "\x7fQQ1"},  {"quote", "\"QQ1"}, {"pipe", "|QQ1"},
};

class RealBadBucket : public testing::TestWithParam<BadBucketCase> {};

TEST_P(RealBadBucket, EndsTheRunAndWritesNothingOutsideTheFolder) {
    LogExport log("<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec(GetParam().call) + "\r\n" +
                  rec("QQ2BB") + "\r\n");

    log.run();

    EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox(" 1")});
    EXPECT_EQ(fileNames(log.app.path()), (Calls{"adif.txt", "www"}));
    EXPECT_EQ(fileNames(log.app.path() / "www"), Calls{"log2"});
    EXPECT_EQ(bucketsIn(log.log2()), (Buckets{{"Q.txt", {"QQ1AA"}}}));
}

INSTANTIATE_TEST_SUITE_P(RealFaults, RealBadBucket, testing::ValuesIn(kBadBuckets),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

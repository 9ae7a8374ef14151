/*
 * Runs the exporter end to end against a temporary app folder. Each test writes adif.txt, runs one
 * export command through a recording front end, and then checks three things: the returned report,
 * the boxes, events and caption the front end recorded, and the files left under www/log1 or
 * www/log2. Parameterised suites cover line ends, inputs without records, counter repaint timing
 * and file names that cannot be opened. Single tests cover failures mid-run, records straddling
 * read blocks, which files get emptied, bytes above 127 and the Log1 layout.
 */
#include "io/text/code_page.hpp"
#include "recording_front_end.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::fileNames;
using testing_support::kEndBox;
using testing_support::kFileNameBox;
using testing_support::kMinimalImportBox;
using testing_support::kNoHeaderBox;
using testing_support::log2Calls;
using testing_support::manifestBroken;
using testing_support::readFile;
using testing_support::rec;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

using Calls = std::vector<std::string>;

class ExportRun : public testing::Test {
protected:
    // Builds a fresh Exporter on every call, with its default file system and clock, against the
    // same folder and front end. A second run() in one test therefore meets the first run's output
    // files and the front end's accumulated boxes and events unless the test clears them.
    ExportReport run(const std::string& adif, Layout layout = Layout::Log2) {
        app.write("adif.txt", adif);
        Exporter exporter(app.path(), frontEnd);
        return exporter.exportCommand(layout);
    }
    // `name` is UTF-8.
    std::filesystem::path log2(const std::string& name) const {
        // The name goes through utf8Path so a test can name a bucket file by its UTF-8 spelling,
        // as the Windows-1252 test does.
        return app.path() / "www" / "log2" / utf8Path(name);
    }

    TempAppFolder app;
    RecordingFrontEnd frontEnd;
};

struct LineEndCase {
    const char* name;
    const char* lineEnd;
};

// Each line end is used both between header and records and between records; the name field gives
// the instantiation its row name.
constexpr LineEndCase kLineEnds[] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};

class ExportLineEnds : public ExportRun, public testing::WithParamInterface<LineEndCase> {};

// The counter caption carried digit by digit reads as the count written anew, across every
// carry into one more digit.
TEST(CountCaption, ReadsAsTheCountAfterEachIncrement) {
    // The caption starts as " 0" with a leading space. The loop passes every carry into a new
    // digit (9 to 10, 99 to 100, up to 999999 to 1000000) and checks each value against countText.
    CountCaption caption;
    EXPECT_EQ(caption.text(), " 0");
    for (long n = 1; n <= 1'000'100; ++n) {
        caption.increment();
        ASSERT_EQ(caption.text(), countText(n)) << n;
    }
}

TEST_P(ExportLineEnds, ReadLineByLine) {
    const std::string e = GetParam().lineEnd;
    // SV8/QQ7ZZZ lands in S.txt, so the Log2 bucket follows the first character of the whole call,
    // not the part after the slash.
    const ExportReport report =
        run("header" + e + "<EOH>" + e + rec("QQ1AA") + e + rec("QR2BB") + e + rec("SV8/QQ7ZZZ"));
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(report.recordsWritten, 3);
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA", "QR2BB"}));
    EXPECT_EQ(log2Calls(log2("S.txt")), (Calls{"SV8/QQ7ZZZ"}));
    EXPECT_EQ(frontEnd.boxes, (Calls{kEndBox}));
    EXPECT_EQ(frontEnd.caption, " 3");
}

INSTANTIATE_TEST_SUITE_P(ExportRun, ExportLineEnds, testing::ValuesIn(kLineEnds),
                         testing_support::rowName);

TEST_F(ExportRun, EveryRecordEndMarkerEndsOneRecord) {
    // The markers are joined directly, by a space, and by a line end; each <EOR> still closes
    // exactly one record.
    run("<EOH>\r\n" + rec("QQ1AA") + rec("QQ2BB") + " " + rec("QQ3CC") + "\r\n" + rec("QQ4DD"));
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA", "QQ2BB", "QQ3CC", "QQ4DD"}));
}

TEST_F(ExportRun, RecordOverThreeLinesIsOneRecord) {
    const ExportReport report =
        run("<EOH>\r\n<CALL:5>QQ1AA\r\n<QSO_DATE:8>20240101\r\n<TIME_ON:4>1200<EOR>\r\n");
    EXPECT_EQ(report.recordsWritten, 1);
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA"}));
}

TEST_F(ExportRun, RecordOnTheHeaderLineKeepsItsFirstTag) {
    // The first record sits on the header line itself, right after <EOH>.
    run("<ADIF_VER:5>3.1.4<EOH>" + rec("QQ1AA") + "\r\n" + rec("QQ2BB") + "\r\n");
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA", "QQ2BB"}));
}

TEST_F(ExportRun, MarkersInAnyLetterCaseAndSplitOverLines) {
    // The end marker is split by an LF inside it ("<e\nor>") and is still recognised.
    run("<eoh>\n<call:5>QQ1AA<qso_date:8>20240101<time_on:4>1200<e\nor>\n");
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA"}));
}

TEST_F(ExportRun, LastRecordWithoutEndMarkerIsDropped) {
    // The unterminated QQ2BB is neither counted nor reported with a box; only the end box appears.
    const ExportReport report = run("<EOH>\r\n" + rec("QQ1AA") + "\r\n<CALL:5>QQ2BB\r\n");
    EXPECT_EQ(report.recordsWritten, 1);
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA"}));
    EXPECT_EQ(frontEnd.boxes, (Calls{kEndBox}));
}

// Behind "<EOR>" the record text keeps two characters of its own line, never of the next.
TEST_F(ExportRun, RecordTextKeepsTwoCharactersOfItsLineBehindTheMarker) {
    run("<EOH>\r\n" + rec("QQ1AA", "<QSL_VIA:12>QQ1") + "XYZ\r\n" +
        rec("QQ2BB", "<QSL_VIA:12>QQ2") + "\r\nXYZ");
    const std::string bytes = readFile(log2("Q.txt"));
    // Each Log2 record line is 73 bytes, so two records give 146.
    ASSERT_EQ(bytes.size(), 2u * 73);
    // The ten bytes from offset 61 hold the QSL_VIA text, the marker and two characters behind it.
    // The first record has XY from its own line; the second record's line ends at the marker, so
    // it gets two spaces rather than XY from the next line.
    EXPECT_EQ(bytes.substr(61, 10), "QQ1<EOR>XY");
    EXPECT_EQ(bytes.substr(73 + 61, 10), "QQ2<EOR>  ");
}

struct NoRecordCase {
    const char* name;
    const char* adif;
    ExportOutcome outcome;
    std::vector<std::string> boxes;
    bool isALog; // the header's line has a line behind it: the output folder is emptied
};

// "<EOH>" or "<EOH>\n" with nothing after counts as a minimal import. It takes a further line,
// even an empty one as in "<EOH>\r\n\r\n", to make a log that empties the output folder.
const NoRecordCase kNoRecordCases[] = {
    {"zero_bytes", "", ExportOutcome::NoHeader, {kEndBox, kNoHeaderBox}, false},
    {"line_ends_only", "\r\n\r\n", ExportOutcome::NoHeader, {kEndBox, kNoHeaderBox}, false},
    {"no_header",
     "<CALL:5>QQ1AA<EOR>\r\n<CALL:5>QQ2BB<EOR>\r\n",
     ExportOutcome::NoHeader,
     {kEndBox, kNoHeaderBox},
     false},
    {"header_on_last_line", "x\r\n<EOH>", ExportOutcome::MinimalImport, {kMinimalImportBox}, false},
    {"header_on_last_line_with_end",
     "x\r\n<EOH>\r\n",
     ExportOutcome::MinimalImport,
     {kMinimalImportBox},
     false},
    {"record_on_last_header_line",
     "<EOH><CALL:5>QQ1AA<QSO_DATE:8>20240101<EOR>",
     ExportOutcome::MinimalImport,
     {kMinimalImportBox},
     false},
    {"header_line_ended_by_lf",
     "<EOH>\n",
     ExportOutcome::MinimalImport,
     {kMinimalImportBox},
     false},
    {"one_empty_line_after_header", "<EOH>\r\n\r\n", ExportOutcome::Completed, {kEndBox}, true},
    {"lines_without_record_after_header",
     "<EOH>\r\nnot a record\r\n<CALL:5>QQ1AA",
     ExportOutcome::Completed,
     {kEndBox},
     true},
};

class ExportWithoutRecords : public ExportRun, public testing::WithParamInterface<NoRecordCase> {};

// A file that is no log leaves the previous export as it was, both layouts' files; a log
// without records is the export of an empty log.
TEST_P(ExportWithoutRecords, ShowsItsMessagesAndWritesNothing) {
    const NoRecordCase& c = GetParam();
    // Old files in both layouts show what a run without records keeps or clears.
    app.write("www/log2/Q.txt", "old line\r\n");
    app.write("www/log1/S.txt", "other layout\r\n");
    const ExportReport report = run(c.adif);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.recordsWritten, 0);
    EXPECT_EQ(report.previousExportKept, !c.isALog);
    EXPECT_EQ(frontEnd.boxes, c.boxes);
    // These runs end with the caption "0", with no leading space.
    EXPECT_EQ(frontEnd.caption, "0");
    EXPECT_TRUE(std::filesystem::is_directory(app.path() / "www" / "log2"));
    // A log without records is published as one: a manifest of no contacts, no bucket file.
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"),
              c.isALog ? Calls{"manifest.json"} : Calls{"Q.txt"});
    if (c.isALog) {
        // An empty answer from manifestBroken is what these tests treat as a manifest matching the
        // given contact count, here 0.
        EXPECT_EQ(manifestBroken(app.path() / "www" / "log2", 0), "");
    } else {
        EXPECT_EQ(readFile(log2("Q.txt")), "old line\r\n");
        // For inputs that are not logs, the report names the input file as the failure.
        EXPECT_EQ(report.failure.file, app.path() / "adif.txt");
    }
    EXPECT_EQ(readFile(app.path() / "www" / "log1" / "S.txt"), "other layout\r\n");
}

INSTANTIATE_TEST_SUITE_P(ExportRun, ExportWithoutRecords, testing::ValuesIn(kNoRecordCases),
                         testing_support::rowName);

// The counter shows its caption only when repainted (the run holds the window's thread) or
// under a message box. A tenth record repaints it when 15 ms have passed since its last
// repaint (the first tenth record of a run always); before every box and at the end it is
// brought up to the count written. The clock moves on by `clockStepMs` at each reading.
struct RepaintCase {
    const char* name;
    int records;
    int clockStepMs;
    int noCallRecord; // a record without call (a record error box), or 0
    std::vector<std::string> events;
};

// Worked case at 6 ms per reading, one reading per tenth record: record 10 repaints (first of the
// run), 20 at 6 ms and 30 at 12 ms are skipped, 40 at 18 ms repaints, and the end brings the
// caption to 45. In the error case, record 13 has no call, so the caption is first brought to the
// 12 written records, then the record-error event and its box follow.
const RepaintCase kRepaintCases[] = {
    {"clock_standing_still",
     25,
     0,
     0,
     {"caption  10", "repaint", "caption  25", "repaint", kEndBox}},
    {"every_tenth_record_when_15_ms_apart",
     25,
     15,
     0,
     {"caption  10", "repaint", "caption  20", "repaint", "caption  25", "repaint", kEndBox}},
    {"tenth_records_sooner_than_15_ms_are_skipped",
     45,
     6,
     0,
     {"caption  10", "repaint", "caption  40", "repaint", "caption  45", "repaint", kEndBox}},
    {"count_shown_already_at_the_end",
     20,
     15,
     0,
     {"caption  10", "repaint", "caption  20", "repaint", kEndBox}},
    {"fewer_than_ten_records", 7, 15, 0, {"caption  7", "repaint", kEndBox}},
    {"before_a_record_error_box",
     25,
     0,
     13,
     {"caption  10", "repaint", "caption  12", "repaint", "record-error 13  1",
      "box[0|-] Error - 1", "caption  25", "repaint", kEndBox}},
};

class ExportRepaints : public ExportRun, public testing::WithParamInterface<RepaintCase> {};

TEST_P(ExportRepaints, CounterIsRepaintedAtTenthRecordsAtMostEvery15MsAndBeforeEachBox) {
    const RepaintCase& c = GetParam();
    std::string adif = "<EOH>\r\n";
    for (int n = 1; n <= c.records; ++n) {
        // Only the record numbered noCallRecord gets an empty call; all others are QQ followed by
        // their number.
        adif += (n == c.noCallRecord ? rec("") : rec("QQ" + std::to_string(n))) + "\r\n";
    }
    app.write("adif.txt", adif);
    // The stepping clock replaces the real one, so each reading advances by exactly clockStepMs.
    Exporter exporter(app.path(), frontEnd, realFileSystem(), 1 << 20,
                      testing_support::steppingClock(std::chrono::milliseconds(c.clockStepMs)));
    exporter.exportCommand(Layout::Log2);
    EXPECT_EQ(frontEnd.events, c.events);
    EXPECT_EQ(frontEnd.caption, countText(c.records));
}

INSTANTIATE_TEST_SUITE_P(ExportRun, ExportRepaints, testing::ValuesIn(kRepaintCases),
                         testing_support::rowName);

TEST_F(ExportRun, UnwritableOutputFolderFailsAtTheFirstRecord) {
    // A plain file named www/log1 stands where Log1's output folder must go; the import error box
    // reports "0" records written and the file is left intact.
    app.write("www/log1", "a file where the folder should be");
    const ExportReport report = run("<EOH>\r\n" + rec("QQ1AA") + "\r\n", Layout::Log1);
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(frontEnd.boxes, (Calls{testing_support::importErrorBox("0")}));
    EXPECT_EQ(readFile(app.path() / "www" / "log1"), "a file where the folder should be");
}

TEST_F(ExportRun, BadBucketCharacterEndsTheRunAndKeepsWhatWasWritten) {
    std::string adif = "<EOH>\r\n";
    for (int n = 1; n <= 12; ++n) {
        adif += rec("QQ" + std::to_string(n)) + "\r\n";
    }
    // Record 13 begins with '/', which cannot name a bucket. It ends the run with 12 written, and
    // QQ99 behind it is never exported.
    adif += rec("/QQ1AA") + "\r\n" + rec("QQ99") + "\r\n";
    const ExportReport report = run(adif);
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.recordsWritten, 12);
    EXPECT_EQ(frontEnd.boxes, (Calls{testing_support::importErrorBox(" 12")}));
    EXPECT_EQ(log2Calls(log2("Q.txt")).size(), 12u);
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), (Calls{"Q.txt"}));

    // The next run counts from 0 again.
    frontEnd.events.clear();
    frontEnd.boxes.clear();
    const ExportReport next = run("<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    EXPECT_EQ(next.recordsWritten, 1);
    EXPECT_EQ(frontEnd.events, (Calls{"caption  1", "repaint", kEndBox}));
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA"}));
}

// Records are converted in batches of thousands on a second thread; a failure deep inside a
// batch still ends the run at the failing record, with every record before it written.
TEST_F(ExportRun, FailureInsideALargeRunStopsAtTheFailingRecord) {
    std::string adif = "<EOH>\r\n";
    for (int n = 1; n <= 10000; ++n) {
        // Record 3001 is the inserted QQ0Z, so loop value n is record n + 1 from then on. "?QQ1"
        // at n = 6001 is record 6002, which leaves 6001 written with QQ6000 last.
        adif += rec(n == 6001 ? "?QQ1" : "QQ" + std::to_string(n)) + "\r\n";
        if (n == 3000) {
            // A seven-character QSO_DATE yields record error 20. That record is still written, and
            // its box comes before the import error box.
            adif += "<CALL:4>QQ0Z<QSO_DATE:7>2024010<TIME_ON:4>1200<EOR>\r\n"; // record 3001
        }
    }
    const ExportReport report = run(adif);
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(report.recordsWritten, 6001);
    EXPECT_EQ(frontEnd.boxes,
              (Calls{"box[0|-] Error - 20", testing_support::importErrorBox(" 6001")}));
    EXPECT_NE(
        std::find(frontEnd.events.begin(), frontEnd.events.end(), "record-error 3001 QQ0Z 20"),
        frontEnd.events.end());
    const Calls calls = log2Calls(log2("Q.txt"));
    ASSERT_EQ(calls.size(), 6001u);
    EXPECT_EQ(calls[2999], "QQ3000");
    EXPECT_EQ(calls[3000], "QQ0Z");
    EXPECT_EQ(calls.back(), "QQ6000");
}

// The input is read in blocks of a megabyte: records that straddle two whole blocks, with
// their line ends and markers cut anywhere, convert like all others.
TEST_F(ExportRun, RecordsAcrossReadBlocksAreWhole) {
    std::string adif = "<EOH>\r\n";
    const std::string comment = "<COMMENT:300>" + std::string(300, 'c');
    for (int n = 1; n <= 12000; ++n) {
        // The comment length cycles from 13 to 313 bytes and the line end cycles CRLF, LF, none.
        // Record boundaries, markers and line ends therefore fall at shifting offsets against the
        // block edges.
        adif +=
            rec("QQ" + std::to_string(n), comment.substr(0, 13 + n % 301)) + (n % 3 == 0   ? "\r\n"
                                                                              : n % 3 == 1 ? "\n"
                                                                                           : "");
    }
    // 2u << 20 is two megabytes, so the input spans two whole blocks plus a partial one.
    ASSERT_GT(adif.size(), 2u << 20); // two whole blocks and some
    const ExportReport report = run(adif);
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(report.recordsWritten, 12000);
    EXPECT_EQ(frontEnd.boxes, (Calls{kEndBox}));
    const Calls calls = log2Calls(log2("Q.txt"));
    ASSERT_EQ(calls.size(), 12000u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i], "QQ" + std::to_string(i + 1)) << i;
    }
}

struct NameCase {
    const char* name;
    const char* typed;
};

constexpr NameCase kMissingNames[] = {
    {"missing_file", "nothere.adi"}, {"empty_name_is_the_app_folder", ""}, {"a_folder", "logs"},
    {"wildcard", "*.txt"},           {"trailing_separator", "adif.txt\\"},
};

class ExportFileName : public ExportRun, public testing::WithParamInterface<NameCase> {};

TEST_P(ExportFileName, ThatCannotBeOpenedTouchesNothing) {
    // This file makes logs an existing folder for the a_folder case.
    app.write("logs/other.adi", "<EOH>\r\n");
    frontEnd.fileName = GetParam().typed;
    const ExportReport report = run("<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    EXPECT_EQ(report.outcome, ExportOutcome::FileNameError);
    EXPECT_EQ(frontEnd.boxes, (Calls{kFileNameBox}));
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www"));
}

INSTANTIATE_TEST_SUITE_P(ExportRun, ExportFileName, testing::ValuesIn(kMissingNames),
                         testing_support::rowName);

TEST_F(ExportRun, TypedNameIsFoundBelowTheAppFolderInAnyLetterCase) {
    // The file on disk is Logs/Adif.txt, while the typed name differs in letter case and uses a
    // backslash; nomeFile still returns the name as typed.
    app.write("Logs/Adif.txt", "<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    frontEnd.fileName = "LOGS\\ADIF.TXT";
    Exporter exporter(app.path(), frontEnd);
    const ExportReport report = exporter.exportCommand(Layout::Log2);
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(exporter.nomeFile(), "LOGS\\ADIF.TXT");
    EXPECT_EQ(log2Calls(log2("Q.txt")), (Calls{"QQ1AA"}));
}

TEST_F(ExportRun, EmptiesOnlyTheTxtFilesOfItsOwnFolder) {
    app.write("www/log2/old.txt", "x");
    app.write("www/log2/OLD2.TXT", "x");
    app.write("www/log2/keep.dat", "x");
    app.write("www/log2/sub.txt/inner.txt", "x");
    app.write("www/log1/other.txt", "x");
    run("<EOH>\r\n" + rec("QQ1AA") + "\r\n");
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"),
              (Calls{"Q.txt", "keep.dat", "manifest.json", "sub.txt"}));
    EXPECT_EQ(fileNames(app.path() / "www" / "log2" / "sub.txt"), (Calls{"inner.txt"}));
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"), (Calls{"other.txt"}));
}

TEST_F(ExportRun, BytesAbove127AreKeptAndNameTheirBucketAsWindows1252) {
    // The call's first byte names the bucket file by its Windows-1252 character written in UTF-8.
    // The raw bytes themselves go into the record unchanged at offsets 38 and 61.
    run("<EOH>\r\n" + rec("\xc4QQ1", "<QSL_VIA:4>\xe9QQ2") + "\r\n");
    const std::string bytes = readFile(log2("\xc3\x84.txt"));
    ASSERT_EQ(bytes.size(), 73u);
    EXPECT_EQ(bytes.substr(38, 4), "\xc4QQ1");
    EXPECT_EQ(bytes.substr(61, 4), "\xe9QQ2");
}

// Log1 files the record by SOLOCALL, so ZZ1AA gives Z.txt and a LOG1 manifest for one contact;
// log2 is left as it was.
TEST_F(ExportRun, Log1FilesBySoloCallAndLeavesLog2Alone) {
    app.write("www/log2/keep.txt", "x");
    const ExportReport report =
        run("<EOH>\r\n" + rec("QQ1AA", "<SOLOCALL:5>ZZ1AA") + "\r\n", Layout::Log1);
    EXPECT_EQ(report.bucketFiles, 1);
    EXPECT_EQ(fileNames(app.path() / "www" / "log1"), (Calls{"Z.txt", "manifest.json"}));
    EXPECT_EQ(manifestBroken(app.path() / "www" / "log1", 1, "LOG1"), "");
    EXPECT_EQ(fileNames(app.path() / "www" / "log2"), (Calls{"keep.txt"}));
}

} // namespace
} // namespace adif2trovak

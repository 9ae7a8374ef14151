// The conversion checked against a reference written as plainly as the rules read: whole
// lines, one search per tag name, no blocks, no batches, no second thread. Generated inputs mix
// catalogue tags in any letter case, markers, bad lengths, stray "<" and every line end; the
// run reads them in blocks of a few bytes so every marker and tag is cut somewhere.

#include "plain_reading.hpp"
#include "record/text.hpp"
#include "recording_front_end.hpp"
#include "run/deferred_record_errors.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <regex>

namespace adif2trovak {
namespace {

using testing_support::logOf;
using testing_support::readFile;
using testing_support::TempAppFolder;

// A random ADIF-like text: catalogue and other tags in any case, with right, wrong and
// unreadable lengths, type indicators, markers, stray brackets, line ends of every kind.
std::string randomAdif(std::mt19937& rng) {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto anyCase = [&](std::string text) {
        for (char& c : text) {
            if (pick(3) == 0 && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 32);
            }
        }
        return text;
    };
    static const char* const kValues[] = {
        "QQ1AA",    "SV8/QQ7ZZZ", "qq2bb/p", "20240131", "1425",  "142530",  "14.074",
        "20m",      "CW",         "SSB",     "59",       "599",   "Y",       "via QQ3CC direct",
        "SAT",      "AO-91",      "R0MIR",   "",         "  x  ", "a<b>c:d", "<EOR>",
        "\xc4\xe9", "JN45ab"};
    static const char* const kOthers[] = {"APP_X", "TX_PWR", "STATION_CALLSIGN", "EO", "E"};
    const char* const kEnds[] = {"\r\n", "\n", "\r", " ", ""};
    std::string out;
    if (pick(8) != 0) {
        out += pick(2) == 0 ? "header text " : "";
        out += anyCase("<EOH>");
        out += kEnds[pick(5)];
    }
    const std::size_t tokens = 5 + pick(60);
    for (std::size_t t = 0; t < tokens; ++t) {
        const std::size_t kind = pick(20);
        if (kind < 12) {
            const std::string name =
                pick(6) == 0 ? kOthers[pick(5)] : std::string(kCatalogue[pick(kFieldCount)].name);
            const std::string value = kValues[pick(std::size(kValues))];
            std::string length = std::to_string(value.size());
            switch (pick(12)) {
            case 0:
                length = std::to_string(value.size() + 1 + pick(9));
                break;
            case 1:
                length = "-1";
                break;
            case 2:
                length = "";
                break;
            case 3:
                length += ":D";
                break;
            case 4:
                length = " " + length + " ";
                break;
            case 5:
                length += ":X:Y";
                break;
            default:
                break;
            }
            out += "<" + anyCase(name) + ":" + length + ">" + value;
        } else if (kind < 15) {
            out += anyCase("<EOR>");
        } else if (kind < 18) {
            out += kEnds[pick(3)];
        } else {
            out += pick(2) == 0 ? "<" : "<E";
        }
    }
    return out;
}

// Runs the export of `adif` in blocks of `readBlockBytes` and checks it against the plain
// reading: the same boxes, counter, repaints, records and bucket files.
void expectRunAsPlainReadingSays(const std::string& adif, Layout layout,
                                 std::size_t readBlockBytes) {
    const plain::Run expected = plain::run(adif, layout, "0");
    TempAppFolder app;
    app.write("adif.txt", adif);
    testing_support::RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd, realFileSystem(), readBlockBytes,
                      testing_support::steppingClock(std::chrono::milliseconds(15)));
    const ExportReport report = exporter.exportCommand(layout);

    ASSERT_EQ(frontEnd.boxes, expected.boxes);
    EXPECT_EQ(frontEnd.caption, expected.caption);
    EXPECT_EQ(frontEnd.painted, expected.painted);
    EXPECT_EQ(report.recordsWritten, expected.records);
    const auto folder = outputFolder(app.path(), layout);
    std::map<std::string, std::string> actual;
    for (const auto& name : testing_support::fileNames(folder)) {
        if (name != "manifest.json") {
            actual[name] = readFile(folder / utf8Path(name));
        }
    }
    ASSERT_EQ(actual, expected.buckets);
    // A completed export names its files in its manifest.
    if (report.outcome == ExportOutcome::Completed) {
        EXPECT_EQ(testing_support::manifestBroken(folder, expected.records,
                                                  layout == Layout::Log1 ? "LOG1" : "LOG2"),
                  "");
    }
}

TEST(ReferenceRun, GeneratedInputsConvertAsThePlainReadingSays) {
    std::mt19937 rng(20241212);
    for (int round = 0; round < 1500; ++round) {
        const std::string adif = randomAdif(rng);
        const Layout layout = round % 2 == 0 ? Layout::Log1 : Layout::Log2;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + adif);
        expectRunAsPlainReadingSays(adif, layout, 1 + round % 7);
    }
}

// A log of generated records of about `bytes`. `longLines`: a line end after a thousand
// records or so, lines of a hundred kilobytes and more.
std::string largeGeneratedLog(std::mt19937& rng, std::size_t bytes, bool longLines) {
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    static const char* const kCalls[] = {"QQ1AA",     "sv8/qq7zzz", "qq2bb/p",
                                         "QQ3CC/M/P", "Q1",         "qq4dd/2/p/x"};
    static const char* const kValues[] = {
        "20240131", "1425",     "142530",           "14.074", "20m",   "CW",     "SSB", "59",
        "599",      "y",        "via QQ3CC direct", "SAT",    "AO-91", "R0MIR",  "",    "  x  ",
        "a<b>c",    "\xc4\xe9", "JN45ab",           "ssb",    "144.3", "2300.1", "7"};
    std::string adif = "<EOH>\r\n";
    while (adif.size() < bytes) {
        const std::string call = kCalls[pick(std::size(kCalls))];
        adif += "<call:" + std::to_string(call.size()) + ">" + call;
        for (std::size_t t = 3 + pick(12); t > 0; --t) {
            // Any entry but CALL and SOLOCALL, whose values name the bucket files.
            const std::string name(kCatalogue[2 + pick(kFieldCount - 2)].name);
            const std::string value = kValues[pick(std::size(kValues))];
            adif += "<" + (pick(2) == 0 ? name : upperCopy(name)) + ":" +
                    std::to_string(value.size()) + (pick(5) == 0 ? ":S>" : ">") + value;
        }
        if (!longLines) {
            adif += pick(3) == 0 ? "<eor>\n" : "<EOR>\r\n";
        } else {
            adif += "<EOR>";
            if (pick(1000) == 0) {
                adif += "\r\n";
            }
        }
    }
    return adif;
}

// A log of thousands of generated records spans many batches, converted by both threads in
// turn; the run still matches the plain reading record for record.
TEST(ReferenceRun, ALargeGeneratedLogConvertsAsThePlainReadingSays) {
    std::mt19937 rng(20261213);
    const std::string adif = largeGeneratedLog(rng, 6u << 20, false);
    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        ASSERT_GT(plain::run(adif, layout, "0").records, 20000);
        expectRunAsPlainReadingSays(adif, layout, 1 << 20);
    }
}

// The records of long lines are given to the splitter a part of a line at a time, as the
// lines go on across blocks.
TEST(ReferenceRun, ALargeLogOfLongLinesConvertsAsThePlainReadingSays) {
    std::mt19937 rng(20261214);
    const std::string adif = largeGeneratedLog(rng, 2u << 20, true);
    ASSERT_GT(plain::run(adif, Layout::Log2, "0").records, 8000);
    expectRunAsPlainReadingSays(adif, Layout::Log2, 256 << 10);
}

// What the exports of both layouts of `adif` show and leave, as one reading of the log
// (`oneReading`, its waiting record errors held in `deferredErrorBytes`) or as two exports one
// after the other: every message, each with the caption that the counter shows under it (how
// the counter got there is left out: the layout whose turn has not come counts unseen), the
// beginning and end of each layout with its report, the last caption, and the files of www
// (manifests without their time of writing).
struct BothLayouts {
    std::vector<std::string> shown;
    std::map<std::string, std::string> files;
};

BothLayouts exportBothLayouts(const std::string& adif, std::size_t readBlockBytes,
                              Publishing publishing, bool oneReading,
                              std::size_t deferredErrorBytes = DeferredRecordErrors::kMemoryBytes) {
    TempAppFolder app;
    app.write("adif.txt", adif);
    testing_support::RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd, realFileSystem(), readBlockBytes,
                      testing_support::steppingClock(std::chrono::milliseconds(15)));
    const auto name = [](Layout layout) { return layout == Layout::Log1 ? "LOG1" : "LOG2"; };
    const LayoutHooks hooks{
        [&](Layout layout) { frontEnd.events.push_back(std::string("begins ") + name(layout)); },
        [&](Layout layout, const ExportReport& report) {
            const auto& errors = report.recordErrors;
            frontEnd.events.push_back(
                std::string("ends ") + name(layout) + " outcome " +
                std::to_string(static_cast<int>(report.outcome)) + " records " +
                std::to_string(report.recordsWritten) + " files " +
                std::to_string(report.bucketFiles) + " errors " + std::to_string(errors[1]) + "/" +
                std::to_string(errors[20]) + "/" + std::to_string(errors[49]) + " kept " +
                std::to_string(report.previousExportKept) + " unfinished " +
                std::to_string(report.unfinishedBytes) + " failure " +
                std::to_string(static_cast<int>(report.failure.kind)) + " " + report.failure.what +
                " " + std::to_string(report.failure.recordNumber));
        }};
    const std::array<Layout, 2> both{Layout::Log1, Layout::Log2};
    const auto path = app.path() / "adif.txt";
    if (oneReading) {
        exporter.exportFile(path, both, publishing, {}, hooks, deferredErrorBytes);
    } else {
        for (const Layout layout : both) {
            hooks.starting(layout);
            hooks.ended(layout, exporter.exportFile(path, layout, publishing));
        }
    }
    BothLayouts seen;
    std::string caption = "0";
    for (const std::string& event : frontEnd.events) {
        if (event.starts_with("caption ")) {
            caption = event.substr(8);
        } else if (event != "repaint") {
            seen.shown.push_back(event + " | " + caption);
        }
    }
    seen.shown.push_back("caption " + frontEnd.caption);
    static const std::regex kTime(R"("updated":"[^"]*")");
    for (const Layout layout : both) {
        const auto folder = outputFolder(app.path(), layout);
        for (const auto& file : testing_support::fileNames(folder)) {
            seen.files[std::string(name(layout)) + "/" + file] =
                std::regex_replace(readFile(folder / utf8Path(file)), kTime, "");
        }
    }
    return seen;
}

void expectOneReadingAsTwoRuns(const std::string& adif, std::size_t readBlockBytes,
                               Publishing publishing, std::size_t deferredErrorBytes) {
    const BothLayouts two = exportBothLayouts(adif, readBlockBytes, publishing, false);
    const BothLayouts one =
        exportBothLayouts(adif, readBlockBytes, publishing, true, deferredErrorBytes);
    ASSERT_EQ(one.shown, two.shown);
    ASSERT_EQ(one.files, two.files);
}

// Both layouts written from one reading of the log show, and leave, what two exports one after
// the other do: LOG1's record errors, counter, end and report, then LOG2's, whatever the input
// holds (records that either layout cannot file end that layout's export alone), in place and
// atomic, with LOG2's waiting record errors in memory or, past a few of them, in a file.
TEST(ReferenceRun, BothLayoutsFromOneReadingAreTwoExportsOneAfterTheOther) {
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        const std::string adif = randomAdif(rng);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + adif);
        expectOneReadingAsTwoRuns(adif, 1 + round % 7,
                                  round % 3 == 0 ? Publishing::Atomic : Publishing::InPlace,
                                  round % 2 == 0 ? 0 : DeferredRecordErrors::kMemoryBytes);
    }
}

// The same over thousands of records in many batches, a few thousand of them rejected, with
// record errors that wait in a file past 4 KB of them; a record that one layout cannot file
// ends that layout's export in the middle of the log while the other goes on.
TEST(ReferenceRun, BothLayoutsOfALargeLogFromOneReadingAreTwoExports) {
    std::mt19937 rng(20261215);
    std::string adif = largeGeneratedLog(rng, 2u << 20, false);
    std::vector<std::string> calls;
    adif += logOf(3000, calls, 3).substr(std::string_view("<ADIF_VER:5>3.1.4<EOH>\r\n").size());
    expectOneReadingAsTwoRuns(adif, 1 << 20, Publishing::InPlace, 4096);
    for (const char* stray : {"<SOLOCALL:2>?X", "<CALL:8>?/QQ7ZZZ"}) {
        std::string cut = adif;
        cut.insert(cut.size() / 2,
                   std::string("<EOR>\r\n") + "<CALL:5>QQ1AA" + stray + "<EOR>\r\n");
        SCOPED_TRACE(stray);
        expectOneReadingAsTwoRuns(cut, 1 << 20, Publishing::InPlace, 4096);
        expectOneReadingAsTwoRuns(cut, 1 << 20, Publishing::Atomic, 4096);
    }
}

} // namespace
} // namespace adif2trovak

// The normalisation in a whole export: the lines of a log whose records the normalisation
// changes or rejects, and the boxes of the rejected ones.

#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using namespace testing_support;

// Every file of `folder` with its bytes.
// The bucket files of a folder, by name.
std::map<std::string, std::string> filesOf(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& name : fileNames(folder)) {
        if (name != "manifest.json") {
            files[name] = readFile(folder / utf8Path(name));
        }
    }
    return files;
}

// The boxes and the record errors of a run, in order: what the operator is told.
std::vector<std::string> toldOf(const RecordingFrontEnd& frontEnd) {
    std::vector<std::string> told;
    for (const auto& event : frontEnd.events) {
        if (event.rfind("box[", 0) == 0 || event.rfind("record-error ", 0) == 0) {
            told.push_back(event);
        }
    }
    return told;
}

TEST(NormaliseExport, WritesNormalisedLinesAndReportsRejectedRecords) {
    const TempAppFolder app;
    std::filesystem::copy_file(std::filesystem::path(ADIF2TROVAK_TEST_DATA) / "normalise.adi",
                               app.path() / "adif.txt");
    // Typed in capitals, as the window upper-cases what is typed.
    RecordingFrontEnd frontEnd("ADIF.TXT");
    Exporter exporter(app.path(), frontEnd);

    // Record errors go through the default box.
    const std::vector<std::string> told = {
        "record-error 6  1",
        "box[0|-] Error - 1",
        "record-error 7 QQ7MNO 20",
        "box[0|-] Error - 20",
        "record-error 8 QQ8PQR/P 49",
        "box[0|-] Error - 49",
        kEndBox,
    };

    const ExportReport log1 = exporter.exportCommand(Layout::Log1);
    EXPECT_EQ(log1.outcome, ExportOutcome::Completed);
    EXPECT_EQ(log1.recordsWritten, 8);
    EXPECT_EQ(toldOf(frontEnd), told);
    const std::map<std::string, std::string> expectedLog1 = {
        {"Q.txt", "30/05/02 14:25 14    SSB   57  59  Y  QQ7ZZZ    SV8/QQ7ZZZ   QQ1AA     \r\n"
                  "05/01/24 22:33 3.5   CW    599 599 N  QQ2XYZ    QQ2XYZ       QQ2AA     \r\n"
                  "06/01/24 93:0  1296  SSB   599 579 N  QQ3DEF    QQ3DEF                 \r\n"
                  "07/01/24 12:01 RS12  FM    59  59     QQ4GHI    QQ4GHI                 \r\n"
                  "2024-01-09     50    FT8   -17 -15 Y  QQ7MNO    QQ7MNO                 \r\n"
                  "20240110       7     CW    599 599 N  QQ8PQR    QQ8PQR/P               \r\n"},
        {" .txt", "08/01/24 08:00 2400  ssb   599 599 Y            SV8/QQ5JKL/P           \r\n"
                  "20240108       10M   FM                                      QQ6AA     \r\n"},
    };
    EXPECT_EQ(filesOf(app.path() / "www" / "log1"), expectedLog1);
    EXPECT_EQ(manifestBroken(app.path() / "www" / "log1", 8, "LOG1"), "");

    frontEnd.events.clear();
    const ExportReport log2 = exporter.exportCommand(Layout::Log2);
    EXPECT_EQ(log2.outcome, ExportOutcome::Completed);
    EXPECT_EQ(toldOf(frontEnd), told);
    const std::map<std::string, std::string> expectedLog2 = {
        {"S.txt", "30/05/02 14:25 14    SSB   57  59  Y  SV8/QQ7ZZZQQ7ZZZ       QQ1AA     \r\n"
                  "08/01/24 08:00 2400  ssb   599 599 Y  SV8/QQ5JKL                       \r\n"},
        {"Q.txt", "05/01/24 22:33 3.5   CW    599 599 N  QQ2XYZ    QQ2XYZ       QQ2AA     \r\n"
                  "06/01/24 93:0  1296  SSB   599 579 N  QQ3DEF    QQ3DEF                 \r\n"
                  "07/01/24 12:01 RS12  FM    59  59     QQ4GHI    QQ4GHI                 \r\n"
                  "2024-01-09     50    FT8   -17 -15 Y  QQ7MNO    QQ7MNO                 \r\n"
                  "20240110       7     CW    599 599 N  QQ8PQR/P  QQ8PQR                 \r\n"},
        {" .txt", "20240108       10M   FM                                      QQ6AA     \r\n"},
    };
    EXPECT_EQ(filesOf(app.path() / "www" / "log2"), expectedLog2);
}

} // namespace
} // namespace adif2trovak

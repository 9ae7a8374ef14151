// Inputs on which the fuzzers found the export run wrong, each with what the run must write.

#include "recording_front_end.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::readFile;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

struct FindingCase {
    const char* name;
    std::string adif;
    const char* bucketFile; // in www/log2
    std::size_t column;     // first character (from 0) of the column to compare
    std::size_t width;
    std::vector<std::string> columns; // that column of each line of the file, in order
};

const FindingCase kFindings[] = {
    // The rest of the header's line is joined to the next line before the search for "<EOR>",
    // so a record on it takes its two characters behind the marker from that next line.
    {"record_on_header_line_takes_two_characters_of_the_next_line",
     "<EOH><CALL:5>QQ1AA<QSL_VIA:12>QQ1<EOR>\r\nXYZ\r\n",
     "Q.txt",
     61,
     10,
     {"QQ1<EOR>XY"}},
    {"record_on_header_line_before_an_empty_line",
     "<EOH><CALL:5>QQ1AA<QSL_VIA:12>QQ1<EOR>\r\n\r\n",
     "Q.txt",
     61,
     10,
     {"QQ1<EOR>  "}},
    {"two_records_on_header_line",
     "<EOH><CALL:5>QQ1AA<EOR><CALL:5>QQ2BB<QSL_VIA:12>QQ2<EOR>\r\nXYZ<CALL:5>QQ3CC<EOR>\r\n",
     "Q.txt",
     61,
     10,
     {"          ", "QQ2<EOR>XY", "          "}},
    // A name followed by NUL bytes is no catalogue name, however its characters are packed.
    {"name_followed_by_nul_bytes_is_no_tag",
     std::string("<EOH>\r\n<CALL:5>QQ1AA<qsl_via\0\0\0:3>ABC<EOR>\r\n", 44),
     "Q.txt",
     61,
     10,
     {"          "}},
};

class FuzzFinding : public testing::TestWithParam<FindingCase> {};

TEST_P(FuzzFinding, WritesWhatTheRulesSay) {
    const FindingCase& c = GetParam();
    TempAppFolder app;
    app.write("adif.txt", c.adif);
    RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);
    exporter.exportCommand(Layout::Log2);

    const std::string bytes = readFile(app.path() / "www" / "log2" / c.bucketFile);
    std::vector<std::string> columns;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        columns.push_back(bytes.substr(start + c.column, c.width));
        start = end + 2;
    }
    EXPECT_EQ(columns, c.columns);
}

INSTANTIATE_TEST_SUITE_P(FuzzFindings, FuzzFinding, testing::ValuesIn(kFindings),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

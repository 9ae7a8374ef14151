// One record text to its web-log line: the conversion extracts only what the line shows or is
// derived from, and must give the line that the extraction of every value gives.

#include "convert/convert.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

struct ConvertCase {
    const char* name;
    int recordError;
    char log1Bucket;
    char log2Bucket;
    std::string_view text; // one record, up to its <EOR>
};

// Each step of the normalisation feeds the line from values that the line does not show: the
// band from FREQ, the route from COMMENT or NAME, the mode from MODE_SENT, "SAT" from PROP_MODE.
const ConvertCase kConvertCases[] = {
    {"prefix_and_route", 0, 'Q', 'S',
     "<CALL:10>sv8/qq7zzz <QSO_DATE:8>20020530 <TIME_ON:4>1425 <BAND:3>20m "
     "<MODE:3>SSB <RST_RCVD:2>57 <RST_SENT:2>59 <QSL_SENT:1>y <QSL_VIA:5>qq1aa <EOR>"},
    {"band_from_freq_route_from_comment", 0, 'Q', 'Q',
     "<CALL:6>qq2xyz <QSO_DATE:8>20240105 <TIME_ON:6>223312 "
     "<FREQ:6>3.7905 <MODE_SENT:2>CW <QSL_SENT:1>N <COMMENT:24>pse qsl via qq2aa direct "
     "<WWL:6>jn61fw <EOR>"},
    {"time_off_only", 0, 'Q', 'Q',
     "<CALL:6>QQ3DEF <QSO_DATE:8>20240106 <TIME_OFF:3>930 <FREQ:8>1296.200 "
     "<RST_SENT:3>579 <QSL_SENT:1>N <EOR>"},
    {"satellite_from_prop_mode", 0, 'Q', 'Q',
     "<CALL:6>QQ4GHI <QSO_DATE:8>20240107 <TIME_ON:4>1201 "
     "<FREQ:7>145.900 <MODE:2>FM <RST_RCVD:3>599 <PROP_MODE:3>SAT <COMMENT:8>RS-12/13 <EOR>"},
    {"two_prefixes", 0, ' ', 'S',
     "<CALL:14>sv8/qq5jkl/p/m <QSO_DATE:8>20240108 <TIME_ON:4>0800 "
     "<BAND:4>13cm <MODE_SENT:3>ssb <QSL_SENT:1>Y <EOR>"},
    {"no_call_route_from_name", 1, ' ', ' ',
     "<QSO_DATE:8>20240108 <TIME_ON:4>1322 <BAND:3>10M <MODE:2>fm "
     "<NAME:13>via qq6aa tnx <EOR>"},
    {"date_with_dashes", 20, 'Q', 'Q',
     "<CALL:6>QQ7MNO <QSO_DATE:10>2024-01-09 <TIME_ON:4>0605 "
     "<FREQ:6>50.313 <MODE:3>FT8 <RST_SENT:3>-15 <RST_RCVD:3>-17 <QSL_SENT:1>Y "
     "<PROP_MODE:3>SAT <COMMENT:5>AO-10 <EOR>"},
    {"no_time", 49, 'Q', 'Q',
     "<CALL:8>qq8pqr/p <QSO_DATE:8>20240110 <FREQ:5>7.031 <MODE:2>CW "
     "<QSL_SENT:1>N <EOR>"},
    {"call_beyond_ascii", 0, '\xc4', '\xc4',
     "<call:6>\xc4QQ9ST <qso_date:8>20240111 <time_on:4>1200 <EOR>"},
};

class ConvertsOneRecord : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertsOneRecord, AsTheExtractionOfEveryValueDoes) {
    const ConvertCase& c = GetParam();
    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        SCOPED_TRACE(layout == Layout::Log1 ? "LOG1" : "LOG2");
        QsoRecord whole;
        ModuliLettura(whole);
        EXPECT_EQ(legge_adif(c.text, whole), c.recordError);
        std::string expected;
        appendLogLine(whole, layout, expected);

        QsoRecord record;
        ModuliLettura(record);
        char line[kLineRoom];
        const Conversion conversion = convertRecord(c.text, layout, record, line);

        EXPECT_EQ(conversion.recordError, c.recordError);
        EXPECT_EQ(std::string_view(line, conversion.lineLength), expected);
        EXPECT_EQ(conversion.bucket, layout == Layout::Log1 ? c.log1Bucket : c.log2Bucket);
        EXPECT_EQ(conversion.bucket, line[38]);
    }
}

INSTANTIATE_TEST_SUITE_P(Convert, ConvertsOneRecord, testing::ValuesIn(kConvertCases),
                         testing_support::rowName);

// A value that no line needs is not read for a line: the record keeps the one before, where
// legge_adif reads every value.
TEST(Convert, ReadsOnlyWhatTheLineNeeds) {
    QsoRecord record;
    ModuliLettura(record);
    char line[kLineRoom];
    const std::string_view second = "<CALL:5>QQ2BB<QSO_DATE:8>20240102<TIME_ON:4>1300<EOR>";

    legge_adif("<CALL:5>QQ1AA<IOTA:6>EU-001<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>", record);
    ASSERT_EQ(record.value(entry::Iota), "EU-001");

    convertRecord(second, Layout::Log2, record, line);
    EXPECT_EQ(record.value(entry::Call), "QQ2BB");
    EXPECT_EQ(record.value(entry::Iota), "EU-001");

    legge_adif(second, record);
    EXPECT_EQ(record.value(entry::Iota), "");
}

} // namespace
} // namespace adif2trovak

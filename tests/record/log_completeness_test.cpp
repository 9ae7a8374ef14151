// The look at the end of a log that another program may still be writing: whether it ends after
// a whole record, read back from its end block by block, on real files.

#include "faulty_file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "record/log_completeness.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace adif2trovak {
namespace {

using testing_support::rec;
using testing_support::TempAppFolder;

struct EndCase {
    const char* name;
    std::string_view log;
    LogLook::State state;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

constexpr LogLook::State kWhole = LogLook::State::Whole;
constexpr LogLook::State kUnfinished = LogLook::State::Unfinished;

const EndCase kEndCases[] = {
    {"record_then_line_end", "<CALL:4>QQ1A<EOR>\r\n", kWhole},
    {"lower_case_marker", "<call:4>QQ1A<eor>  \n", kWhole},
    {"header_alone", "<ADIF_VER:5>3.1.4<EOH>\r\n", kWhole},
    {"record_begun", "<CALL:4>QQ1A<EOR>\r\n<CALL:4>QQ", kUnfinished},
    {"marker_cut", "<CALL:4>QQ1A<EOR>\r\n<CALL:4>QQ1B<EO", kUnfinished},
    {"first_record_begun", "<EOH>\r\n<CALL:4>QQ1A<QSO_", kUnfinished},
    {"header_begun", "<ADIF_VER:5>3.1.4", kUnfinished},
    {"empty", "", kUnfinished},
    {"text_behind_a_record", "<EOR>\r\nend of log\r\n", kWhole},
    // A LoTW report closes with an end marker of its own: no record is being written.
    {"lotw_report", "<EOH>\r\n<CALL:4>QQ1A<EOR>\r\n\r\n<APP_LoTW_EOF>\r\n", kWhole},
    {"end_marker_lower_case", "<eoh>\n<call:4>QQ1A<eor>\n<eof>\n", kWhole},
    {"zero_length_tag", "<EOH>\r\n<CALL:4>QQ1A<EOR>\r\n<X:0>", kWhole},
    {"record_begun_behind_an_end_marker", "<EOR>\r\n<EOF>\r\n<CALL:4>QQ", kUnfinished},
    {"tag_begun_behind_an_end_marker", "<EOR>\r\n<APP_LoTW_EOF>\r\n<CA", kUnfinished},
};

class LogEnd : public testing::TestWithParam<EndCase> {};

TEST_P(LogEnd, TellsALogThatEndsInsideARecord) {
    const TempAppFolder app;
    app.write("log.adi", std::string(GetParam().log));
    EXPECT_EQ(lookAtLog(realFileSystem(), app.path() / "log.adi").state, GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(LogCompleteness, LogEnd, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The look at a real file reads back from its end, block by block, also across the border of
// two blocks.
TEST(LogLookAtEnd, ReadsTheLogBackToItsLastMarker) {
    const TempAppFolder app;
    const std::string record = rec("QQ1AA") + "\r\n";
    const std::string blanks(200 * 1024, ' ');
    struct {
        const char* name;
        std::string bytes;
        LogLook::State state;
    } cases[] = {
        {"whole", "<EOH>\r\n" + record + record, LogLook::State::Whole},
        {"begun", "<EOH>\r\n" + record + "<CALL:5>QQ", LogLook::State::Unfinished},
        {"empty", "", LogLook::State::Unfinished},
        {"blanks_behind", "<EOH>\r\n" + record + blanks, LogLook::State::Whole},
        {"tag_before_blanks", "<EOH>\r\n" + record + "<CALL:5>" + blanks,
         LogLook::State::Unfinished},
        // The text behind the last marker is read to its end over several blocks.
        {"tag_between_blanks", "<EOH>\r\n" + record + blanks + "<CALL:5>" + blanks,
         LogLook::State::Unfinished},
        {"end_marker_between_blanks", "<EOH>\r\n" + record + blanks + "<EOF>" + blanks,
         LogLook::State::Whole},
        // The marker across the border of the last two blocks of 64 KiB.
        {"marker_on_a_border",
         "<EOH>\r\n" + std::string(3 * 64 * 1024 - 7 - 2 - 10, ' ') + "<CALL:1>Q<EOR>" +
             std::string(64 * 1024 - 3, ' '),
         LogLook::State::Whole},
    };
    for (const auto& c : cases) {
        app.write("log.adi", c.bytes);
        EXPECT_EQ(lookAtLog(realFileSystem(), app.path() / "log.adi").state, c.state) << c.name;
    }
    const LogLook missing = lookAtLog(realFileSystem(), app.path() / "missing.adi");
    EXPECT_EQ(missing.state, LogLook::State::Unreadable);
    EXPECT_EQ(missing.errorNumber, ENOENT);
}

// A watched file of megabytes with no marker at all (no log) is read back to its start: a stop
// signal ends that at the next block, so the watch ends at once.
TEST(LogLookAtEnd, AStopSignalEndsTheReadingAtTheNextBlock) {
    const TempAppFolder app;
    app.write("log.adi", std::string(8 << 20, 'x'));
    testing_support::FaultyFileSystem counted;
    const StopSignals stopSignals;
    std::raise(SIGTERM);

    EXPECT_EQ(lookAtLog(counted, app.path() / "log.adi", &stopSignals.flag()).state,
              LogLook::State::Changing);
    EXPECT_EQ(counted.calls(testing_support::FileOp::Read), 0);
}

} // namespace
} // namespace adif2trovak

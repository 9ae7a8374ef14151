// The manifest of an output folder: its JSON text, read back by a plain reading.

#include "output/manifest.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

struct TimestampCase {
    const char* name;
    std::chrono::system_clock::time_point time;
    const char* text;
};

const TimestampCase kTimestamps[] = {
    {"epoch", std::chrono::system_clock::time_point{}, "1970-01-01T00:00:00Z"},
    {"fraction_is_cut", sys_days{std::chrono::year{2026} / 12 / 14} + 15h + 4min + 5s + 999ms,
     "2026-12-14T15:04:05Z"},
    {"leap_day_last_second", sys_days{std::chrono::year{2024} / 2 / 29} + 23h + 59min + 59s,
     "2024-02-29T23:59:59Z"},
};

class UtcTimestamp : public testing::TestWithParam<TimestampCase> {};

TEST_P(UtcTimestamp, IsTheUtcTimeInWholeSeconds) {
    EXPECT_EQ(utcTimestamp(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Manifest, UtcTimestamp, testing::ValuesIn(kTimestamps),
                         testing_support::rowName);

const auto kUpdated = sys_days{std::chrono::year{2026} / 12 / 14} + 15h + 4min + 5s;

struct ManifestCase {
    const char* name;
    Layout layout;
    std::int64_t contacts;
    std::vector<std::string> buckets;
    const char* json;
};

const ManifestCase kManifests[] = {
    // The names in byte order: a UTF-8 name (Windows-1252 0xC4) after every ASCII one.
    {"names_in_byte_order",
     Layout::Log1,
     1234,
     {"\xC3\x84.txt", "S.txt", "Q.txt"},
     R"({"format":1,"layout":"LOG1","contacts":1234,"updated":"2026-12-14T15:04:05Z",)"
     "\"buckets\":[\"Q.txt\",\"S.txt\",\"\xC3\x84.txt\"]}\n"},
    {"no_contacts",
     Layout::Log2,
     0,
     {},
     R"({"format":1,"layout":"LOG2","contacts":0,"updated":"2026-12-14T15:04:05Z",)"
     R"("buckets":[]})"
     "\n"},
    // Characters that JSON takes only escaped (no bucket name holds them, but the text stays
    // JSON whatever a name holds).
    {"escaped",
     Layout::Log2,
     3000000000,
     {"a\"b\\c\x01.txt"},
     R"({"format":1,"layout":"LOG2","contacts":3000000000,"updated":"2026-12-14T15:04:05Z",)"
     R"("buckets":["a\"b\\c\u0001.txt"]})"
     "\n"},
};

class ManifestText : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestText, IsOneLineOfJson) {
    const ManifestCase& c = GetParam();
    EXPECT_EQ(manifestJson(c.layout, c.contacts, kUpdated, c.buckets), c.json);
}

INSTANTIATE_TEST_SUITE_P(Manifest, ManifestText, testing::ValuesIn(kManifests),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

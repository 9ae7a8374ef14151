// The bucket files' rounds: each bucket has a part of the round's memory, sized by its share of
// the lines before. Whatever the shares, every file gets its lines whole and in order, and the
// rounds fill most of their memory.

#include "faulty_file_system.hpp"
#include "output/bucket_files.hpp"
#include "row_names.hpp"
#include "temp_app_folder.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using namespace testing_support;
using testing_support::PrintTo;

// The bucket character and the length of the line of record `i` (from 0) of `count`.
struct Line {
    char bucket;
    std::size_t length;
};

struct RoundCase {
    const char* name;
    std::size_t roundBytes;
    int records;
    Line (*line)(int i, int count);
};

constexpr std::size_t kRound = BucketFiles::kRoundBytes;

// Weighted buckets: bucket k of 28 takes about (k + 1) / 406 of the lines.
char weightedBucket(int i) {
    static const std::string kBuckets = "ABCDEFGHIJKLMNOPQRSTUVWXYZ09";
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761U;
    int pick = static_cast<int>(x % 406);
    for (int k = 0;; ++k) {
        pick -= k + 1;
        if (pick < 0) {
            return kBuckets[static_cast<std::size_t>(k)];
        }
    }
}

const RoundCase kSharedRounds[] = {
    {"one_bucket", kRound, 60000,
     [](int, int) {
         return Line{'A', 73};
     }},
    {"round_robin", kRound, 60000,
     [](int i, int) {
         return Line{static_cast<char>('A' + i % 26), 73};
     }},
    {"weighted", kRound, 80000,
     [](int i, int) {
         return Line{weightedBucket(i), 73};
     }},
    // A log sorted by call: each bucket's lines come together, so the shares change wholly.
    {"sorted_by_bucket", kRound, 80000,
     [](int i, int count) {
         return Line{static_cast<char>('A' + i * 26 / count), 73};
     }},
    // A bucket that had no line in the rounds before comes late.
    {"late_newcomer", kRound, 70000,
     [](int i, int count) {
         return Line{i > count * 9 / 10 && i % 3 == 0 ? 'Z' : 'Q', 73};
     }},
};

// Small rounds.
const RoundCase kSmallRounds[] = {
    // Lines of every length up to beyond the round: a longer one gets a round of its own.
    {"lines_beyond_a_small_round", 1000, 400,
     [](int i, int) {
         return Line{static_cast<char>('A' + i % 3), static_cast<std::size_t>(i * 7)};
     }},
    {"round_for_one_line", 90, 300,
     [](int i, int) {
         return Line{i % 2 == 0 ? 'A' : 'B', 9};
     }},
};

class BucketRounds : public testing::TestWithParam<RoundCase> {};

TEST_P(BucketRounds, WriteEveryLineInOrder) {
    const RoundCase& c = GetParam();
    TempAppFolder folder;
    FaultyFileSystem fileSystem;
    std::map<char, std::string> expected;
    {
        BucketFiles files(fileSystem, folder.path(), c.roundBytes);
        for (int i = 0; i < c.records; ++i) {
            const Line line = c.line(i, c.records);
            std::string text = std::to_string(i) + ":";
            text.resize(std::max(line.length, text.size()), static_cast<char>('a' + i % 26));
            files.append(line.bucket, text, i + 1);
            expected[line.bucket] += text + "\r\n";
            ASSERT_LE(files.recordsOnDisk(), i);
        }
        files.close();
        EXPECT_EQ(files.recordsOnDisk(), c.records);
    }
    for (const auto& [bucket, text] : expected) {
        const std::string name = std::string(1, bucket) + ".txt";
        // Compared by size first: a mismatch in a file of megabytes prints no megabytes.
        const std::string written = readFile(folder.path() / name);
        ASSERT_EQ(written.size(), text.size()) << name;
        EXPECT_TRUE(written == text) << name;
    }
    EXPECT_EQ(fileSystem.openFiles(), 0);
}

// The rounds of the large cases fill most of the round's memory: a bucket's part follows its
// share, and parts of equal size for every bucket would end each round when the busiest one is
// full. Counted as writes: one a bucket a round.
class SharedRounds : public testing::TestWithParam<RoundCase> {};

TEST_P(SharedRounds, FillMostOfTheirMemory) {
    const RoundCase& c = GetParam();
    TempAppFolder folder;
    FaultyFileSystem fileSystem;
    std::size_t bytes = 0;
    std::map<char, int> buckets;
    {
        BucketFiles files(fileSystem, folder.path());
        for (int i = 0; i < c.records; ++i) {
            const Line line = c.line(i, c.records);
            files.append(line.bucket, std::string(line.length, 'x'), i + 1);
            bytes += line.length + 2;
            ++buckets[line.bucket];
        }
        files.close();
    }
    // The writes when each round holds three quarters of its memory.
    const auto rounds = static_cast<int>(bytes / (kRound * 3 / 4)) + 1;
    const int roundWrites = rounds * static_cast<int>(buckets.size());
    // The first round gives each bucket its least part, and ends early; so may one more.
    const int changes = 2;
    EXPECT_LE(fileSystem.calls(FileOp::Write),
              roundWrites + changes * static_cast<int>(buckets.size()))
        << bytes << " bytes of lines";
}

// Record numbers have 64 bits wherever the program runs: a log of minimal records passes 2^31
// of them in some 30 GB, and long has 32 bits on 32-bit ARM and on Windows. A number beyond 32
// bits comes back whole, both as the records on disk and in a failure.
TEST(BucketFiles, KeepRecordNumbersBeyondThirtyTwoBits) {
    constexpr std::int64_t kRecord = std::int64_t{1} << 32;
    TempAppFolder folder;
    FaultyFileSystem fileSystem;
    fileSystem.failCall(FileOp::Write, 2);
    BucketFiles files(fileSystem, folder.path());
    files.append('Q', "QQ1AA", kRecord);
    files.flush();
    EXPECT_EQ(files.recordsOnDisk(), kRecord);
    files.append('Q', "QQ2BB", kRecord + 1);
    try {
        files.flush();
        ADD_FAILURE() << "the failing write was not reported";
    } catch (const FileFailure& failure) {
        EXPECT_EQ(failure.firstLostRecord(), kRecord + 1);
    }
    EXPECT_EQ(files.recordsOnDisk(), kRecord);
}

INSTANTIATE_TEST_SUITE_P(Shared, BucketRounds, testing::ValuesIn(kSharedRounds),
                         testing_support::rowName);
INSTANTIATE_TEST_SUITE_P(Small, BucketRounds, testing::ValuesIn(kSmallRounds),
                         testing_support::rowName);
INSTANTIATE_TEST_SUITE_P(BucketFiles, SharedRounds, testing::ValuesIn(kSharedRounds),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

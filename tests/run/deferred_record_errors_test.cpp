// The record errors that wait for their layout's turn: all of them come back in order, up to
// the record asked, from memory or, past its bound, from the temporary file.

#include "run/deferred_record_errors.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

std::vector<std::string> replayed(const DeferredRecordErrors& errors, std::int64_t lastRecord) {
    std::vector<std::string> shown;
    errors.replay(lastRecord, [&](const RecordErrorReport& error) {
        shown.push_back(std::to_string(error.recordNumber) + " " + std::string(error.call) + " " +
                        std::to_string(error.code));
    });
    return shown;
}

TEST(DeferredRecordErrors, ComeBackInOrderUpToTheRecordAskedFromMemoryOrFile) {
    for (const std::size_t memoryBytes : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(memoryBytes);
        DeferredRecordErrors errors(memoryBytes);
        std::vector<std::string> expected;
        for (int n = 1; n <= 5000; ++n) {
            // Calls of every length up to a few hundred bytes, some empty.
            const std::string call(static_cast<std::size_t>(n % 300),
                                   static_cast<char>('A' + n % 26));
            const int code = n % 3 == 0 ? 1 : n % 3 == 1 ? 20 : 49;
            errors.add({code, 2 * n, call});
            expected.push_back(std::to_string(2 * n) + " " + call + " " + std::to_string(code));
        }
        EXPECT_EQ(errors.spilled(), memoryBytes < (std::size_t{1} << 20));
        EXPECT_EQ(replayed(errors, 10000), expected);
        // Again, and only up to a record in the middle.
        EXPECT_EQ(replayed(errors, 5001),
                  std::vector<std::string>(expected.begin(), expected.begin() + 2500));
        EXPECT_EQ(replayed(errors, 0), std::vector<std::string>{});
        // More may come after a replay.
        errors.add({1, 10002, "QQ1AA"});
        expected.push_back("10002 QQ1AA 1");
        EXPECT_EQ(replayed(errors, 20000), expected);
    }
}

} // namespace
} // namespace adif2trovak

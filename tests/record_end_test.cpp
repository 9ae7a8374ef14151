#include "record/record_end.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace adif2trovak {
namespace {

// The record-end search finds the same whichever width the processor lets it use: texts of
// the characters of "<EOR>" in both cases, searched from every start.
TEST(RecordEndSearch, EveryWidthFindsWhatThePlainSearchFinds) {
    std::mt19937 rng(14);
    constexpr std::string_view kCharacters = "<EeOoRr>x";
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 100, ' ');
        for (char& c : text) {
            c = kCharacters[rng() % kCharacters.size()];
        }
        for (std::size_t pos = 0; pos <= text.size(); ++pos) {
            const ScanStop plain = findRecordEnd(text, pos, RecordEndSearch::Plain);
            for (const RecordEndSearch search : {RecordEndSearch::Sse2, RecordEndSearch::Avx2}) {
                if (!supportsSearch(search)) {
                    continue;
                }
                const ScanStop stop = findRecordEnd(text, pos, search);
                ASSERT_EQ(stop.kind, plain.kind) << text << " from " << pos;
                ASSERT_EQ(stop.pos, plain.pos) << text << " from " << pos;
            }
        }
    }
}

} // namespace
} // namespace adif2trovak

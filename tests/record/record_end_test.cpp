#include "record/record_end.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace adif2trovak {
namespace {

// Every search; a test runs those that the processor and the build offer.
constexpr RecordEndSearch kSearches[] = {RecordEndSearch::Plain, RecordEndSearch::Sse2,
                                         RecordEndSearch::Avx2, RecordEndSearch::Neon};

// Every search that the processor and the build offer stops in `text`, searched from `pos`,
// where `expected` says.
void expectEverySearchStopsAt(std::string_view text, std::size_t pos, ScanStop expected) {
    for (const RecordEndSearch search : kSearches) {
        if (!supportsSearch(search)) {
            continue;
        }
        const ScanStop stop = findRecordEnd(text, pos, search);
        ASSERT_EQ(stop.kind, expected.kind) << text << " from " << pos;
        ASSERT_EQ(stop.pos, expected.pos) << text << " from " << pos;
    }
}

// The record-end search finds the same whichever width the processor lets it use: texts of
// the characters of "<EOR>" in both cases, searched from every start.
TEST(RecordEndSearch, EveryWidthFindsWhatThePlainSearchFinds) {
    std::mt19937 rng(14);
    // With "E" and "e" plus 0x80: bytes above 127 that differ from them in the top bit alone.
    constexpr std::string_view kCharacters = "<EeOoRr>x\xC5\xE5";
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 100, ' ');
        for (char& c : text) {
            c = kCharacters[rng() % kCharacters.size()];
        }
        for (std::size_t pos = 0; pos <= text.size(); ++pos) {
            ASSERT_NO_FATAL_FAILURE(expectEverySearchStopsAt(
                text, pos, findRecordEnd(text, pos, RecordEndSearch::Plain)));
        }
    }
}

// Where a search must stop, read place by place: the first "<" that opens "<EOR>" in any case,
// or whose text up to the end is the start of one.
ScanStop plainStop(std::string_view text, std::size_t pos) {
    constexpr std::string_view kMarker = "<EOR>";
    for (std::size_t at = pos; at < text.size(); ++at) {
        const std::string_view rest = text.substr(at, kMarker.size());
        std::string upper(rest);
        for (char& c : upper) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        }
        if (upper == kMarker.substr(0, upper.size())) {
            return {upper.size() == kMarker.size() ? ScanStop::RecordEnd : ScanStop::NeedMore, at};
        }
    }
    return {ScanStop::Nothing, text.size()};
}

// The wide searches cover the places that no whole step covers by one more step ending where
// the text allows: a marker, or the start of one, at every place of texts of lengths around
// those steps, searched from every start.
TEST(RecordEndSearch, FindsAMarkerAtEveryPlaceNearTheEnd) {
    for (const std::string_view marker : {"<EOR>", "<eor>", "<EO", "<E", "<", "<EOX>"}) {
        // Every length up to one AVX2 step and its reach, then some of two steps and more.
        for (std::size_t size = marker.size(); size <= 150; size += size < 72 ? 1 : 7) {
            for (std::size_t at = 0; at + marker.size() <= size; ++at) {
                std::string text(size, 'E');
                text.replace(at, marker.size(), marker);
                for (std::size_t pos = 0; pos <= size; ++pos) {
                    ASSERT_NO_FATAL_FAILURE(
                        expectEverySearchStopsAt(text, pos, plainStop(text, pos)));
                }
            }
        }
    }
}

} // namespace
} // namespace adif2trovak

#pragma once

// Finding the record end "<EOR>" in ADIF text: the conversion run cuts the input into records
// with it.

#include <cstddef>
#include <string_view>

namespace adif2trovak {

/// Where a search stopped: at a "<" (its position) or at the end of the text (kind Nothing,
/// position the text's size).
struct ScanStop {
    enum Kind {
        Nothing,   // no "<EOR>"
        RecordEnd, // "<EOR>" in any letter case
        NeedMore,  // the text ends before it can tell; more text may complete a marker
    };
    Kind kind;
    std::size_t pos;
};

/// The first "<EOR>" (any letter case) of `text` at or after `pos`: kind RecordEnd; or a "<"
/// too near the end of the text to tell (kind NeedMore); or none (kind Nothing). Searches with
/// the widest instructions that the processor has.
ScanStop findRecordEnd(std::string_view text, std::size_t pos);

/// How many places findRecordEnd looks at in one step: one "<" at a time, sixteen (SSE2) or
/// sixty-four (AVX2, NEON).
enum class RecordEndSearch { Plain, Sse2, Avx2, Neon };

/// True when the processor (and the build) offer `search`.
bool supportsSearch(RecordEndSearch search);

/// findRecordEnd with the given search, which must be supported; every search finds the same.
ScanStop findRecordEnd(std::string_view text, std::size_t pos, RecordEndSearch search);

} // namespace adif2trovak

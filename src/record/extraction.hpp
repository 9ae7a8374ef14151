#pragma once

// Tag extraction: fills the 54 values of the QSO record from the text of one ADIF record.

#include "record/qso_record.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace adif2trovak {

/// Reads a length text as a whole number: plain decimal digits with optional spaces around
/// them, at most 2147483647. Anything else (a sign, a fraction, letters, nothing, a larger
/// number) is unreadable and gives nothing.
std::optional<std::int32_t> readLengthText(std::string_view lengthText);

/// Fills values 1 to 54 of `record` from the tag extraction alone, without normalisation.
/// For each entry the first "<NAME:" in the record text (any letter case) wins; the value is
/// the declared number of characters behind the tag's ">", cut to the entry's width and
/// trimmed of spaces; COMMENT loses a tail of "<" and one more character. An absent tag or an
/// unreadable length gives the empty value. The values of the entries in `upperCasedEntries`
/// (bits 1 << entry number) are upper-cased (a-z to A-Z) as they are copied. `record` must
/// hold the catalogue (ModuliLettura). With `wantedEntries` (bits 1 << entry number) only those
/// values are filled; the others keep what they held.
/// Example: "<CALL:6>QQ7ZZZ<QSO_DATE:8:D>20020530<EOR>" gives CALL "QQ7ZZZ" and QSO_DATE
/// "20020530".
/// Extracts with the best code that the processor runs (see ExtractionCode).
void extractTags(std::string_view Linea, QsoRecord& record, std::uint64_t upperCasedEntries = 0,
                 std::uint64_t wantedEntries = kAllEntries);

/// The code that extractTags runs: compiled for the processors of the build's target, or a
/// second time for those that have the bit-manipulation instructions (BMI1, BMI2, LZCNT and
/// POPCNT), which find the tags of a record with fewer instructions.
enum class ExtractionCode { Baseline, Bmi };

/// True when the processor (and the build) run `code`.
bool supportsExtraction(ExtractionCode code);

/// extractTags with the given code, which must be supported; every code extracts the same.
void extractTags(std::string_view Linea, QsoRecord& record, std::uint64_t upperCasedEntries,
                 std::uint64_t wantedEntries, ExtractionCode code);

} // namespace adif2trovak

#pragma once

// Record normalisation: turns the raw values of one contact into the values of the web-log line.

#include "record/qso_record.hpp"

#include <cstdint>

namespace adif2trovak {

/// Record error codes: the record has no call, a date that is not eight digits, no time.
namespace record_error {
inline constexpr int None = 0;
inline constexpr int NoCall = 1;
inline constexpr int BadDate = 20;
inline constexpr int NoTime = 49;
} // namespace record_error

/// The entries whose values the web log keeps upper-case (a-z to A-Z), as bits 1 << entry number.
extern const std::uint64_t kUpperCasedEntries;

/// The entries whose values the normalisation reads or changes, as bits 1 << entry number; it
/// leaves the others alone (but for upper-casing them with Folding::Pending).
extern const std::uint64_t kNormalisedEntries;

/// Whether the values of kUpperCasedEntries are upper-case already when normalisation starts.
enum class Folding { Pending, Done };

/// Controllo_Adif_Import ("ADIF import check"): normalises the record in place and returns its
/// record error code (record_error::None when the record passed every check). A record error
/// ends the normalisation early; the changes made before it stay. Never throws on any text.
/// With Folding::Done the caller has upper-cased the values of kUpperCasedEntries already (as
/// the tag extraction can while it copies them), and they are not upper-cased again.
int Controllo_Adif_Import(QsoRecord& record, Folding folding = Folding::Pending);

} // namespace adif2trovak

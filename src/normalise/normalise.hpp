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
inline constexpr std::uint64_t kUpperCasedEntries = [] {
    std::uint64_t bits = 0;
    for (const int e :
         {entry::Call,    entry::SoloCall,    entry::Operator, entry::Name,    entry::Qth,
          entry::Mode,    entry::Band,        entry::RstRcvd,  entry::RstSent, entry::Srx,
          entry::Stx,     entry::SpecialR,    entry::SpecialS, entry::QslSent, entry::QslPrint,
          entry::QslRcvd, entry::QslDiplomed, entry::QslVia,   entry::Award1,  entry::Award1n,
          entry::Award2,  entry::Award2n,     entry::Award3,   entry::Award3n, entry::Award4,
          entry::Award4n, entry::Award5,      entry::Award5n,  entry::Iota,    entry::IotaN,
          entry::Pfx,     entry::Cqz,         entry::Ituz,     entry::Cont,    entry::GridSquare,
          entry::Sqr,     entry::SwlCall1,    entry::SwlCall2}) {
        bits |= std::uint64_t{1} << e;
    }
    return bits;
}();

/// Whether the values of kUpperCasedEntries are upper-case already when normalisation starts.
enum class Folding { Pending, Done };

/// Controllo_Adif_Import ("ADIF import check"): normalises the record in place and returns its
/// record error code (record_error::None when the record passed every check). A record error
/// ends the normalisation early; the changes made before it stay. Never throws on any text.
/// With Folding::Done the caller has upper-cased the values of kUpperCasedEntries already (as
/// the tag extraction can while it copies them), and they are not upper-cased again.
int Controllo_Adif_Import(QsoRecord& record, Folding folding = Folding::Pending);

} // namespace adif2trovak

#pragma once

// Record normalisation: turns the raw values of one contact into the values of the web-log line.

#include "record/qso_record.hpp"

namespace adif2trovak {

/// Record error codes: the record has no call, a date that is not eight digits, no time.
namespace record_error {
inline constexpr int None = 0;
inline constexpr int NoCall = 1;
inline constexpr int BadDate = 20;
inline constexpr int NoTime = 49;
} // namespace record_error

/// Controllo_Adif_Import ("ADIF import check"): normalises the record in place and returns its
/// record error code (record_error::None when the record passed every check). A record error
/// ends the normalisation early; the changes made before it stay. Never throws on any text.
int Controllo_Adif_Import(QsoRecord& record);

} // namespace adif2trovak

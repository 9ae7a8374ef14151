#pragma once

// The conversion of one record: from the text of one ADIF record to the values of its contact,
// its web-log line and the bucket file the line goes to.

#include "normalise/normalise.hpp"
#include "output/log_line.hpp"
#include "record/extraction.hpp"
#include "record/qso_record.hpp"

#include <string>
#include <string_view>

namespace adif2trovak {

/// The tag extraction of the entries in `wanted`, then the normalisation; returns the
/// normalisation's record error code. The values that normalisation upper-cases are upper-cased
/// while they are copied.
inline int extractAndNormalise(std::string_view Linea, QsoRecord& record, std::uint64_t wanted) {
    extractTags(Linea, record, kUpperCasedEntries, wanted);
    return Controllo_Adif_Import(record, Folding::Done);
}

/// What a line depends on: the values it shows and those the normalisation derives them from.
/// The other values are not extracted at all for a line: copying and upper-casing them would be
/// a good part of the conversion's work.
extern const std::uint64_t kLineSources;

/// legge_adif ("read ADIF"): the tag extraction of one record text, then the record
/// normalisation. Returns the record error code of the normalisation (1, 20 or 49), or 0.
/// `record` must hold the catalogue (ModuliLettura); its values are overwritten.
/// Example: "<CALL:6>QQ7ZZZ<QSO_DATE:8:D>20020530<TIME_ON:4>1200<EOR>" leaves CALL "QQ7ZZZ"
/// and returns 0.
int legge_adif(std::string_view Linea, QsoRecord& record);

/// What converting one record gave besides its line.
struct Conversion {
    int recordError = 0;        // record error code of the normalisation, 0 when none
    char bucket = ' ';          // the bucket character of the line (see bucketCharacter)
    std::size_t lineLength = 0; // of the line written by convertRecord
    // Where a second layout's line is written behind the first (LayoutConversion): its bucket
    // character and length; 0 when there is none.
    char secondBucket = ' ';
    std::size_t secondLineLength = 0;
};

/// Converts one record text: legge_adif, then the web-log line of `layout` written at `line`,
/// which has kLineRoom bytes of room (see writeLogLine). Only the values that the line shows or
/// is derived from are extracted; afterwards `record` holds them normalised, so a caller that
/// reports a record error can name its CALL, and the other values as they were. Never throws
/// on any text.
/// Inline: it is called once a record, and a frame of its own would cost more than its work.
inline Conversion convertRecord(std::string_view Linea, Layout layout, QsoRecord& record,
                                char* line) {
    Conversion conversion;
    conversion.recordError = extractAndNormalise(Linea, record, kLineSources);
    conversion.lineLength = writeLogLine(record, layout, line);
    conversion.bucket = bucketCharacter(record, layout);
    return conversion;
}

} // namespace adif2trovak

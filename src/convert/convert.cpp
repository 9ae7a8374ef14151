#include "convert/convert.hpp"

#include "normalise/normalise.hpp"
#include "record/extraction.hpp"

namespace adif2trovak {

namespace {

// The tag extraction of the entries in `wanted`, then the normalisation.
int extractAndNormalise(std::string_view Linea, QsoRecord& record, std::uint64_t wanted) {
    // The values that normalisation upper-cases are upper-cased while they are copied.
    extractTags(Linea, record, kUpperCasedEntries, wanted);
    return Controllo_Adif_Import(record, Folding::Done);
}

// What a line depends on: the values it shows and those the normalisation derives them from.
// The other values are not extracted at all for a line: copying and upper-casing them was a
// good part of the conversion's work.
const std::uint64_t kLineSources = kLineEntries | kNormalisedEntries;

} // namespace

int legge_adif(std::string_view Linea, QsoRecord& record) {
    return extractAndNormalise(Linea, record, kAllEntries);
}

Conversion convertRecord(std::string_view Linea, Layout layout, QsoRecord& record,
                         std::string& lines) {
    Conversion conversion;
    conversion.recordError = extractAndNormalise(Linea, record, kLineSources);
    appendLogLine(record, layout, lines);
    conversion.bucket = bucketCharacter(record, layout);
    return conversion;
}

} // namespace adif2trovak

#include "convert/convert.hpp"

#include "normalise/normalise.hpp"
#include "record/extraction.hpp"

namespace adif2trovak {

int legge_adif(std::string_view Linea, QsoRecord& record) {
    // The values that normalisation upper-cases are upper-cased while they are copied.
    extractTags(Linea, record, kUpperCasedEntries);
    return Controllo_Adif_Import(record, Folding::Done);
}

Conversion convertRecord(std::string_view Linea, Layout layout, QsoRecord& record,
                         std::string& lines) {
    Conversion conversion;
    conversion.recordError = legge_adif(Linea, record);
    appendLogLine(record, layout, lines);
    conversion.bucket = bucketCharacter(record, layout);
    return conversion;
}

} // namespace adif2trovak

/*
 * Defines the line-source mask and legge_adif, which extracts all entries before normalising.
 */
#include "convert/convert.hpp"

namespace adif2trovak {

const std::uint64_t kLineSources = kLineEntries | kNormalisedEntries;

int legge_adif(std::string_view Linea, QsoRecord& record) {
    return extractAndNormalise(Linea, record, kAllEntries);
}

} // namespace adif2trovak

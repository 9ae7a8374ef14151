/*
 * Copies the catalogue's names and widths into the record's parallel arrays.
 */
#include "record/qso_record.hpp"

namespace adif2trovak {

void ModuliLettura(QsoRecord& record) {
    for (int i = 1; i <= kFieldCount; ++i) {
        // Entry i is catalogue row i - 1, and slot 0 stays unused.
        const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
        record.NomeCampo[static_cast<std::size_t>(i)] = row.name;
        record.LungCampo[static_cast<std::size_t>(i)] = row.width;
    }
}

} // namespace adif2trovak

#include "record/qso_record.hpp"

namespace adif2trovak {

const std::array<CatalogueRow, kFieldCount> kCatalogue = {{
    {"CALL", 20},    {"SOLOCALL", 10},    {"OPERATOR", 10},  {"NAME", 15},     {"QTH", 15},
    {"MODE", 5},     {"BAND", 5},         {"RST_RCVD", 3},   {"RST_SENT", 3},  {"SRX", 5},
    {"STX", 5},      {"SPECIALr", 5},     {"SPECIALs", 5},   {"QSL_SENT", 1},  {"QSL_PRINT", 1},
    {"QSL_RCVD", 1}, {"QSL_DIPLOMED", 1}, {"QSL_VIA", 10},   {"COMMENT", 60},  {"QSO_DATE", 20},
    {"AWARD1", 10},  {"AWARD1n", 8},      {"AWARD2", 10},    {"AWARD2n", 8},   {"AWARD3", 10},
    {"AWARD3n", 8},  {"AWARD4", 10},      {"AWARD4n", 8},    {"AWARD5", 10},   {"AWARD5n", 8},
    {"IOTA", 10},    {"IOTAn", 8},        {"DXCC", 6},       {"PFX", 8},       {"CQZ", 2},
    {"ITUZ", 2},     {"CONT", 2},         {"GRIDSQUARE", 6}, {"SQR", 4},       {"QRB", 10},
    {"ID_QSO", 6},   {"SWLCALL1", 20},    {"SWLCALL2", 20},  {"ADDRESS", 80},  {"DATAMERGE", 20},
    {"DIPTEXT", 20}, {"QSLSDATE", 20},    {"SAT_MODE", 5},   {"TIME_OFF", 6},  {"TIME_ON", 6},
    {"WWL", 6},      {"MODE_SENT", 5},    {"FREQ", 10},      {"PROP_MODE", 3},
}};

void ModuliLettura(QsoRecord& record) {
    for (int i = 1; i <= kFieldCount; ++i) {
        const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
        record.NomeCampo[static_cast<std::size_t>(i)] = row.name;
        record.LungCampo[static_cast<std::size_t>(i)] = row.width;
    }
}

} // namespace adif2trovak

#pragma once

// The QSO record: the one record of a contact that extraction, normalisation and line writing
// read and change in turn, with the field catalogue that names its 54 entries.

#include "record/field_value.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace adif2trovak {

/// Number of catalogue entries in use; entries are numbered 1 to 54.
inline constexpr int kFieldCount = 54;
/// Room of the record's arrays: indices 0 to 60, of which 1 to 54 are used.
inline constexpr int kRecordSlots = 61;

/// Catalogue entry numbers, named after their ADIF tags.
namespace entry {
enum : int {
    Call = 1,
    SoloCall,
    Operator,
    Name,
    Qth,
    Mode,
    Band,
    RstRcvd,
    RstSent,
    Srx,
    Stx,
    SpecialR,
    SpecialS,
    QslSent,
    QslPrint,
    QslRcvd,
    QslDiplomed,
    QslVia,
    Comment,
    QsoDate,
    Award1,
    Award1n,
    Award2,
    Award2n,
    Award3,
    Award3n,
    Award4,
    Award4n,
    Award5,
    Award5n,
    Iota,
    IotaN,
    Dxcc,
    Pfx,
    Cqz,
    Ituz,
    Cont,
    GridSquare,
    Sqr,
    Qrb,
    IdQso,
    SwlCall1,
    SwlCall2,
    Address,
    DataMerge,
    DipText,
    QslsDate,
    SatMode,
    TimeOff,
    TimeOn,
    Wwl,
    ModeSent,
    Freq,
    PropMode,
};
static_assert(PropMode == kFieldCount);
} // namespace entry

/// One row of the field catalogue: the ADIF tag name (letter case as catalogued; searches
/// upper-case both sides) and the width in characters.
struct CatalogueRow {
    std::string_view name;
    std::int16_t width;
};

/// The field catalogue, entries 1 to 54 in order (index 0 is entry 1).
inline constexpr std::array<CatalogueRow, kFieldCount> kCatalogue = {{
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

/// The QSO record: values, tag names and widths as three parallel arrays indexed by entry
/// number. Values are 8-bit text (bytes of the input, never re-encoded), held in the record.
struct QsoRecord {
    std::array<FieldValue, kRecordSlots> CampoAdif;     // values of the contact being converted
    std::array<std::string, kRecordSlots> NomeCampo;    // ADIF tag names from the catalogue
    std::array<std::int16_t, kRecordSlots> LungCampo{}; // widths in characters

    FieldValue& value(int entryNumber) { return CampoAdif[static_cast<std::size_t>(entryNumber)]; }
    const FieldValue& value(int entryNumber) const {
        return CampoAdif[static_cast<std::size_t>(entryNumber)];
    }
    int width(int entryNumber) const { return LungCampo[static_cast<std::size_t>(entryNumber)]; }
};

/// A set of entries as bits: 1 << entry number for each.
constexpr std::uint64_t entryBits(std::span<const int> entries) {
    std::uint64_t bits = 0;
    for (const int e : entries) {
        bits |= std::uint64_t{1} << e;
    }
    return bits;
}

/// Every entry, 1 to 54.
inline constexpr std::uint64_t kAllEntries = ((std::uint64_t{1} << kFieldCount) - 1) << 1;

/// ModuliLettura ("reading modules"): writes the tag names and widths of entries 1 to 54 from
/// the catalogue; leaves the values alone. Run once at the start of every conversion run.
void ModuliLettura(QsoRecord& record);

} // namespace adif2trovak

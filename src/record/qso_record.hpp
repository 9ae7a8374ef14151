#pragma once

// The QSO record: the one record of a contact that extraction, normalisation and line writing
// read and change in turn, with the field catalogue that names its 54 entries.

#include <array>
#include <cstdint>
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
extern const std::array<CatalogueRow, kFieldCount> kCatalogue;

/// The QSO record: values, tag names and widths as three parallel arrays indexed by entry
/// number. Values are 8-bit text (bytes of the input, never re-encoded).
struct QsoRecord {
    std::array<std::string, kRecordSlots> CampoAdif;    // values of the contact being converted
    std::array<std::string, kRecordSlots> NomeCampo;    // ADIF tag names from the catalogue
    std::array<std::int16_t, kRecordSlots> LungCampo{}; // widths in characters

    std::string& value(int entryNumber) { return CampoAdif[static_cast<std::size_t>(entryNumber)]; }
    const std::string& value(int entryNumber) const {
        return CampoAdif[static_cast<std::size_t>(entryNumber)];
    }
    int width(int entryNumber) const { return LungCampo[static_cast<std::size_t>(entryNumber)]; }
};

/// ModuliLettura ("reading modules"): writes the tag names and widths of entries 1 to 54 from
/// the catalogue; leaves the values alone. Run once at the start of every conversion run.
void ModuliLettura(QsoRecord& record);

} // namespace adif2trovak

#include "normalise/normalise.hpp"

#include "io/vector/bytes16.hpp"
#include "record/field_value_moves.hpp"
#include "record/text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

static_assert(std::endian::native == std::endian::little, "short texts are read as words");

namespace adif2trovak {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The web log keeps these entries upper-case; upper-casing runs in two groups, before and after
// the QSL route is looked for.
constexpr std::array<int, 18> kFoldedBeforeRoute = {{
    entry::Call,
    entry::SoloCall,
    entry::Operator,
    entry::Name,
    entry::Qth,
    entry::Mode,
    entry::Band,
    entry::RstRcvd,
    entry::RstSent,
    entry::Srx,
    entry::Stx,
    entry::SpecialR,
    entry::SpecialS,
    entry::QslSent,
    entry::QslPrint,
    entry::QslRcvd,
    entry::QslDiplomed,
    entry::QslVia,
}};
constexpr std::array<int, 20> kFoldedAfterRoute = {{
    entry::Award1,  entry::Award1n,    entry::Award2,  entry::Award2n,  entry::Award3,
    entry::Award3n, entry::Award4,     entry::Award4n, entry::Award5,   entry::Award5n,
    entry::Iota,    entry::IotaN,      entry::Pfx,     entry::Cqz,      entry::Ituz,
    entry::Cont,    entry::GridSquare, entry::Sqr,     entry::SwlCall1, entry::SwlCall2,
}};

// Where a QSL route may be written, in the order they are examined: the last one that holds
// "VIA " is the one used.
constexpr std::array<int, 4> kRouteSources = {entry::Operator, entry::Name, entry::Qth,
                                              entry::Comment};
constexpr std::string_view kVia = "VIA ";

// A short text of the tables below, padded to a step of sixteen readable bytes, so that a
// value takes it in one step.
class PaddedText {
public:
    template <std::size_t N> constexpr PaddedText(const char (&text)[N]) : m_size(N - 1) {
        static_assert(N <= 16, "a table text fits in one step");
        for (std::size_t k = 0; k < m_size; ++k) {
            m_bytes[k] = text[k];
        }
    }
    void assignTo(FieldValue& value) const {
        value.assignWithin(view(), m_bytes.data() + m_bytes.size(), false);
    }
    constexpr std::string_view view() const { return {m_bytes.data(), m_size}; }

private:
    std::array<char, 16> m_bytes{};
    std::size_t m_size;
};

// Bands by whole MHz, tested in this order; the first row that holds the number wins, so 28
// is "28" and only 26 and 27 are "11". The 13 cm row gives "2300".
struct FrequencyBand {
    std::int32_t low;
    std::int32_t high;
    PaddedText band;
};
// Four rows a line: {lowest MHz, highest MHz, band}.
// clang-format off
constexpr std::array<FrequencyBand, 12> kFrequencyBands = {{
    {1, 1, "1.8"},     {3, 3, "3.5"},     {28, 29, "28"},       {50, 60, "50"},
    {70, 70, "70"},    {144, 148, "144"}, {200, 300, "220"},    {430, 440, "432"},
    {900, 999, "902"}, {26, 28, "11"},    {1300, 1400, "1200"}, {2300, 2400, "2300"},
}};
// clang-format on

// Band names as loggers write them, with the designation the web log shows. "13CM" is "2400"
// here although a frequency of 2300 to 2400 MHz gives "2300".
struct BandName {
    std::string_view name;
    PaddedText band;
};
constexpr std::array<BandName, 19> kBandNames = {{
    {"160M", "1.8"}, {"80M", "3.5"},   {"40M", "7"},    {"30M", "10"},    {"20M", "14"},
    {"17M", "18"},   {"15M", "21"},    {"12M", "24"},   {"10M", "28"},    {"6M", "50"},
    {"2M", "144"},   {"1.25M", "220"}, {"70CM", "432"}, {"23CM", "1200"}, {"13CM", "2400"},
    {"9CM", "3300"}, {"6CM", "5600"},  {"3CM", "10G"},  {"6MM", "47G"},
}};

// Widths of the locator and of the signal reports of each kind of mode.
constexpr std::size_t kLocatorWidth = 6;
constexpr std::size_t kPhoneReportWidth = 2;
constexpr std::size_t kOtherReportWidth = 3;

template <std::size_t N> void foldCase(QsoRecord& record, const std::array<int, N>& entries) {
    for (const int e : entries) {
        record.value(e).upperInPlace();
    }
}

// True when `text`, a part of `value`, holds "VIA " in any letter case. The value's room is
// readable whole, so the search reads sixteen places a step, where a search for the first
// letter calls the library twice for a value of a few characters.
bool holdsVia(const FieldValue& value, std::string_view text) {
#if ADIF2TROVAK_BYTES16
    using namespace bytes16;
    const char* const roomEnd = value.data() + FieldValue::kRoom;
    // Setting bit 5 makes "V" and "v", and no other byte, "v"; the same for the other letters.
    const auto letter = [](const Bytes16 bytes, char lower) {
        return equal(either(bytes, splat(0x20)), splat(lower));
    };
    const std::size_t starts = text.size() - kVia.size() + 1; // text holds at least "VIA "
    for (std::size_t at = 0; at < starts; at += 16) {
        const char* const p = text.data() + at;
        if (p + 16 + kVia.size() - 1 > roomEnd) {
            return findNoCase(text.substr(at), kVia) != npos;
        }
        std::uint32_t found =
            mask(both(both(letter(load(p), 'v'), letter(load(p + 1), 'i')),
                      both(letter(load(p + 2), 'a'), equal(load(p + 3), splat(' ')))));
        if (starts - at < 16) {
            found &= (1U << (starts - at)) - 1;
        }
        if (found != 0) {
            return true;
        }
    }
    return false;
#else
    (void)value;
    return findNoCase(text, kVia) != npos;
#endif
}

// An empty QSL_VIA takes the word behind "VIA " in the last of the route sources that holds
// "VIA " (any letter case). The word must be ended by a space: a word that ends its value, or
// a space right behind "VIA ", leaves QSL_VIA empty, even when an earlier source had a route.
// The word is not cut to the width of QSL_VIA; the line shows its first characters.
void takeQslRoute(QsoRecord& record) {
    FieldValue& route = record.value(entry::QslVia);
    if (!route.empty()) {
        return;
    }
    int source = 0;
    // Unrolled, each source is a value at a fixed place: the look at its size is two
    // instructions, and most sources are too short to hold a route.
#pragma GCC unroll 4
    for (const int e : kRouteSources) {
        // Trimmed, "VIA " is followed by a non-space: a shorter value cannot hold a route.
        const FieldValue& value = record.value(e);
        if (value.size() <= kVia.size()) {
            continue;
        }
        const std::string_view trimmed = trimSpaces(value);
        if (trimmed.size() >= kVia.size() && holdsVia(value, trimmed)) {
            source = e;
        }
    }
    if (source == 0) {
        return;
    }
    const std::string_view text = record.value(source);
    // The trimmed value holds "VIA " followed by a non-space, so the value holds it as well.
    const std::size_t start = findNoCase(text, kVia) + kVia.size();
    const std::size_t end = text.find(' ', start);
    if (end == npos || end <= start) {
        return;
    }
    // The word holds no space, so there is nothing to trim.
    route.assignUpper(text.substr(start, end - start));
}

// The whole number that a frequency text cut behind its "." reads as: optional spaces, an
// optional sign, decimal digits, an optional final "." and optional spaces. Any other text
// ("14,074", "1E3", letters), and any value beyond a signed 32-bit integer, reads as 0.
std::int32_t frequencyNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    // One more than the largest positive value, which a negative value may reach.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) {
            return 0;
        }
        ++i;
    }
    if (i == digitsStart) {
        return 0;
    }
    if (i < n && text[i] == '.') {
        ++i;
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    if (i != n) {
        return 0;
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    return value < kLimit ? static_cast<std::int32_t>(value) : 0;
}

// An empty BAND is derived from FREQ: the frequency is cut behind its first "." (the cut stays
// in FREQ) and its whole MHz looked up in the band ranges; a frequency outside every range
// shows as its number of MHz.
void bandFromFrequency(QsoRecord& record) {
    FieldValue& band = record.value(entry::Band);
    FieldValue& frequency = record.value(entry::Freq);
    if (!band.empty() || frequency.empty()) {
        return;
    }
    const std::size_t dot = frequency.find('.');
    if (dot != npos) {
        frequency.shorten(dot + 1);
    }
    const std::int32_t mhz = frequencyNumber(frequency);
    for (const FrequencyBand& row : kFrequencyBands) {
        if (mhz >= row.low && mhz <= row.high) {
            row.band.assignTo(band);
            return;
        }
    }
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), mhz);
    band.assign(
        std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// The first eight bytes of a value as one word, the first byte lowest. A value's room is
// readable whole.
std::uint64_t firstEightBytes(const FieldValue& value) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, value.data(), sizeof bytes);
    return bytes;
}

// A text of at most seven characters as one word: its bytes and its length in the top byte.
// Band names are compared upper-case: BAND is a folded entry, upper-case before the band
// steps, and so are the names of the table.
constexpr std::uint64_t shortTextKey(std::uint64_t bytes, std::size_t length) {
    const std::uint64_t kept = bytes & ((std::uint64_t{1} << (8 * length)) - 1);
    return kept | (std::uint64_t{length} << 56);
}

constexpr std::size_t kLongestBandName = 7;

// The band names as keys, in table order.
constexpr std::array<std::uint64_t, kBandNames.size()> kBandNameKeys = [] {
    std::array<std::uint64_t, kBandNames.size()> keys{};
    for (std::size_t row = 0; row < kBandNames.size(); ++row) {
        const std::string_view name = kBandNames[row].name;
        std::uint64_t bytes = 0;
        for (std::size_t k = 0; k < name.size(); ++k) {
            bytes |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
        }
        keys[row] = shortTextKey(bytes, name.size());
    }
    return keys;
}();
static_assert(std::all_of(kBandNames.begin(), kBandNames.end(), [](const BandName& row) {
    return row.name.size() <= kLongestBandName &&
           std::none_of(row.name.begin(), row.name.end(),
                        [](char c) { return c >= 'a' && c <= 'z'; });
}));

// The band names are found by a perfect hash of their keys: a value is looked up with one
// multiplication and one compare, where a walk through the rows would take up to nineteen. The
// factor is the first odd multiple of the golden ratio's that gives each name its own slot.
constexpr int kBandSlotBits = 6;
constexpr std::size_t bandSlot(std::uint64_t key, std::uint64_t factor) {
    return static_cast<std::size_t>((key * factor) >> (64 - kBandSlotBits));
}
constexpr std::uint64_t kBandHashFactor = [] {
    for (std::uint64_t odd = 1;; odd += 2) {
        const std::uint64_t factor = 0x9E3779B97F4A7C15ULL * odd;
        std::array<bool, std::size_t{1} << kBandSlotBits> taken{};
        bool clash = false;
        for (const std::uint64_t key : kBandNameKeys) {
            clash = clash || taken[bandSlot(key, factor)];
            taken[bandSlot(key, factor)] = true;
        }
        if (!clash) {
            return factor;
        }
    }
}();
struct BandSlot {
    std::uint64_t key = ~std::uint64_t{0}; // no value's key: its length byte would be 255
    std::size_t row = 0;
};
constexpr std::array<BandSlot, std::size_t{1} << kBandSlotBits> kBandSlots = [] {
    std::array<BandSlot, std::size_t{1} << kBandSlotBits> slots{};
    for (std::size_t row = 0; row < kBandNameKeys.size(); ++row) {
        slots[bandSlot(kBandNameKeys[row], kBandHashFactor)] = {kBandNameKeys[row], row};
    }
    return slots;
}();

// A band written by its name ("20M", any letter case) becomes the web log's designation; other
// values stay as they are.
void bandFromName(QsoRecord& record) {
    FieldValue& band = record.value(entry::Band);
    if (band.size() > kLongestBandName) {
        return;
    }
    const std::uint64_t key = shortTextKey(firstEightBytes(band), band.size());
    const BandSlot& slot = kBandSlots[bandSlot(key, kBandHashFactor)];
    if (slot.key == key) {
        kBandNames[slot.row].band.assignTo(band);
    }
}

// An empty locator takes WWL in its own letter case.
void locatorFromWwl(QsoRecord& record) {
    FieldValue& locator = record.value(entry::GridSquare);
    const FieldValue& wwl = record.value(entry::Wwl);
    if (locator.empty() && !wwl.empty()) {
        locator.assign(wwl);
    }
    locator.shorten(kLocatorWidth);
}

// Phone modes, compared exactly: "ssb" is not one.
bool isPhoneMode(std::string_view mode) {
    return mode == "SSB" || mode == "AM" || mode == "USB" || mode == "LSB" || mode == "FM";
}

// A phone mode gives two-character reports (default "59"), any other mode, an empty one
// included, three-character reports (default "599").
void signalReports(QsoRecord& record) {
    const bool phone = isPhoneMode(record.value(entry::Mode));
    static constexpr PaddedText kPhoneReport("59");
    static constexpr PaddedText kOtherReport("599");
    const PaddedText& fallback = phone ? kPhoneReport : kOtherReport;
    const std::size_t width = phone ? kPhoneReportWidth : kOtherReportWidth;
    for (const int e : {entry::RstRcvd, entry::RstSent}) {
        FieldValue& report = record.value(e);
        if (report.empty()) {
            fallback.assignTo(report);
        }
        report.shorten(width);
    }
}

// The single call: the call without prefix and suffix. Of two "/"-parts the longer one (the
// second on equal lengths), of three the middle one; four or more give none.
void singleCall(QsoRecord& record) {
    FieldValue& single = record.value(entry::SoloCall);
    if (!single.empty()) {
        return;
    }
    const FieldValue& callValue = record.value(entry::Call);
    const std::size_t first = callValue.find('/');
    if (first == npos) {
        single.assign(callValue);
        return;
    }
    const std::size_t second = callValue.find('/', first + 1);
    if (second == npos) {
        const std::size_t restSize = callValue.size() - first - 1;
        if (first > restSize) {
            single.assign(callValue, 0, first);
        } else {
            single.assign(callValue, first + 1, restSize);
        }
        return;
    }
    if (callValue.find('/', second + 1) != npos) {
        return;
    }
    single.assign(callValue, first + 1, second - first - 1);
}

// Eight digits, tested as one word: each byte's high half is 3 ('0' to '?'), and stays 3
// with 6 added (so the byte is at most '9'); no byte carries into the next.
bool isEightDigits(const FieldValue& date) {
    const std::uint64_t bytes = firstEightBytes(date);
    constexpr std::uint64_t kHighHalves = 0xF0 * kEveryByte;
    return date.size() == 8 && (bytes & kHighHalves) == 0x30 * kEveryByte &&
           ((bytes + 6 * kEveryByte) & kHighHalves) == 0x30 * kEveryByte;
}

// The lowest `count` bytes of a word, the others zero; `count` at most 7.
constexpr std::uint64_t lowBytes(std::uint64_t word, std::size_t count) {
    return word & ((std::uint64_t{1} << (8 * count)) - 1);
}

// The date-time column "DD/MM/YY HH:MM" replaces QSO_DATE. Any eight digits pass as a date;
// the time is TIME_ON, or TIME_OFF when TIME_ON is empty, and a time shorter than four
// characters gives a shorter column ("930" gives "93:0"). Flattened, so that the value's move
// of one step is inlined: a call would cost as much as composing the column.
[[gnu::flatten]] int dateTimeColumn(QsoRecord& record) {
    FieldValue& date = record.value(entry::QsoDate);
    if (!isEightDigits(date)) {
        return record_error::BadDate;
    }
    const FieldValue& timeOn = record.value(entry::TimeOn);
    const FieldValue& timeOff = record.value(entry::TimeOff);
    if (timeOn.empty() && timeOff.empty()) {
        return record_error::NoTime;
    }
    const FieldValue& time = timeOn.empty() ? timeOff : timeOn;
    // The column is put together in two words, a byte a character, with shifts where a copy
    // of each piece branched on its length.
    const std::uint64_t ymd = firstEightBytes(date); // YYYYMMDD, Y lowest
    const std::uint64_t dayMonthYear = (ymd >> 48) | std::uint64_t{'/'} << 16 |
                                       lowBytes(ymd >> 32, 2) << 24 | std::uint64_t{'/'} << 40 |
                                       lowBytes(ymd >> 16, 2) << 48;
    const std::uint64_t hhmm = firstEightBytes(time);
    const std::size_t hours = std::min<std::size_t>(time.size(), 2);
    const std::size_t minutes = std::min<std::size_t>(time.size() - hours, 2);
    const std::uint64_t hoursMinutes = std::uint64_t{' '} | lowBytes(hhmm, hours) << 8 |
                                       std::uint64_t{':'} << (8 + 8 * hours) |
                                       lowBytes(hhmm >> 16, minutes) << (16 + 8 * hours);
    // A whole step, so that the value takes the column in one.
    std::array<char, 16> column{};
    std::memcpy(column.data(), &dayMonthYear, sizeof dayMonthYear);
    std::memcpy(column.data() + 8, &hoursMinutes, sizeof hoursMinutes);
    date.assignWithin(std::string_view(column.data(), 10 + hours + minutes),
                      column.data() + column.size(), false);
    return record_error::None;
}

// A satellite contact shows the satellite, named at the start of COMMENT, in the band column:
// "AO-10" becomes "AO10", "R0MIR" becomes "MIR", and a fifth character "/" is dropped.
void satellite(QsoRecord& record) {
    if (record.value(entry::PropMode) != "SAT") {
        return;
    }
    FieldValue& comment = record.value(entry::Comment);
    if (comment == "R0MIR") {
        comment.assign("MIR");
    }
    if (comment.size() >= 3 && comment[2] == '-') {
        comment.erase(2, 1);
    }
    FieldValue& band = record.value(entry::Band);
    band.assign(comment.view().substr(0, 5));
    if (!band.empty() && band.back() == '/') {
        band.shorten(4);
    }
}

} // namespace

const std::uint64_t kUpperCasedEntries =
    entryBits(kFoldedBeforeRoute) | entryBits(kFoldedAfterRoute);

// Every entry that a step below reads or writes: the route and its sources, the call, mode and
// band with their sources, the locator, the reports, the single call, date and times, and the
// satellite fields.
const std::uint64_t kNormalisedEntries =
    entryBits(kRouteSources) |
    entryBits(std::array<int, 16>{entry::QslVia, entry::Call, entry::Mode, entry::ModeSent,
                                  entry::Band, entry::Freq, entry::GridSquare, entry::Wwl,
                                  entry::RstRcvd, entry::RstSent, entry::SoloCall, entry::QsoDate,
                                  entry::TimeOn, entry::TimeOff, entry::PropMode, entry::Comment});

int Controllo_Adif_Import(QsoRecord& record, Folding folding) {
    // The route sources that are folded are folded before the route is looked for; the route
    // is looked for without letter case and leaves the later group alone.
    if (folding == Folding::Pending) {
        foldCase(record, kFoldedBeforeRoute);
    }
    takeQslRoute(record);
    if (folding == Folding::Pending) {
        foldCase(record, kFoldedAfterRoute);
    }

    if (record.value(entry::Call).empty()) {
        return record_error::NoCall;
    }

    FieldValue& mode = record.value(entry::Mode);
    if (mode.empty()) {
        mode.assign(record.value(entry::ModeSent));
    }
    bandFromFrequency(record);
    record.value(entry::Freq).trimInPlace();
    record.value(entry::Band).trimInPlace();
    bandFromName(record);
    locatorFromWwl(record);
    signalReports(record);
    // The default mode comes after the reports: a record without any mode gets "599" reports.
    if (mode.empty()) {
        mode.assign("SSB");
    }

    singleCall(record);
    if (const int error = dateTimeColumn(record); error != record_error::None) {
        return error;
    }
    satellite(record);
    return record_error::None;
}

} // namespace adif2trovak

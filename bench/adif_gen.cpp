/*
 * Builds ADIF log text for the benchmarks from a seeded random source. A splitmix-style Rng drives
 * small makers of calls, dates, times, grids, frequencies and reports, and
 * ContactGenerator::appendRecord combines their output into a tag list that it writes in a random
 * logger style. writeShape picks a layout by shape name and streams header, contacts and special
 * records into a Sink. The Sink writes in large blocks and tracks the byte total, the record count
 * and the largest span between record ends. One Rng is seeded per writeShape call and draws in a
 * fixed order, so the same shape, N and seed give the same bytes, and adding or reordering any
 * draw changes every byte after it.
 */
#include "adif_gen.hpp"

#include "io/text/ascii.hpp"
#include "record/qso_record.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace adif2trovak::bench {

// The state only ever grows by the fixed odd step, so the sequence depends on the seed alone. The
// returned value is a copy scrambled by two xor-shift-multiply rounds and a final xor-shift.
std::uint64_t Rng::next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Both factors are below 2^32, so the 64-bit product cannot overflow, and shifting it down by 32
// lands in [0, bound). For example, with top bits 0x80000000 and bound 10, the product shifted
// gives 5. A bound of 0 gives 0.
std::uint32_t Rng::below(std::uint32_t bound) {
    // Multiply-shift: the tiny bias does not matter for test data and keeps the draw portable.
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
}

// The span high - low + 1 is passed to below, so both ends are reachable: between(-24, 15) draws
// below(40) and adds -24. The caller must keep low <= high.
int Rng::between(int low, int high) {
    return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
}

namespace {

// Uniform choice of one entry, using one draw.
template <std::size_t N>
std::string_view pick(Rng& rng, const std::array<std::string_view, N>& items) {
    return items[rng.below(static_cast<std::uint32_t>(N))];
}

// Picks from items that each have a `weight`.
template <typename Item, std::size_t N>
const Item& pickWeighted(Rng& rng, const std::array<Item, N>& items) {
    // The total weight sets the draw range, so weights need not sum to any fixed number. They must
    // be positive in sum, because below needs a bound above 0.
    int total = 0;
    for (const Item& item : items) {
        total += item.weight;
    }
    int draw = static_cast<int>(rng.below(static_cast<std::uint32_t>(total)));
    // The walk subtracts each weight until the draw falls inside one. With the mode weights (total
    // 100), a draw of 62 passes FT8 (left with 27) and SSB (left with 2), then stops at CW.
    for (const Item& item : items) {
        if (draw < item.weight) {
            return item;
        }
        draw -= item.weight;
    }
    return items.back();
}

char letter(Rng& rng) {
    return static_cast<char>('A' + rng.below(26));
}
char digit(Rng& rng) {
    return static_cast<char>('0' + rng.below(10));
}

// The "%0*ld" format pads with zeros to at least `digits` characters and never cuts wider values:
// (7, 2) gives "07" and (2024, 4) gives "2024". The 24-byte buffer holds any long.
void appendNumber(std::string& out, long value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*ld", digits, value);
    out += text;
}

void lowerInPlace(std::string& text) {
    for (char& c : text) {
        c = lowerAscii(c);
    }
}

// Real country prefixes; the calls built from them get fictional "QQ"/"QR" suffixes.
constexpr std::array<std::string_view, 60> kPrefixes = {
    "DL", "DK", "DJ", "F",  "G",  "M",  "I",  "IK", "IZ", "EA", "SV", "OH", "SM", "LA", "OZ",
    "JA", "JH", "K",  "W",  "N",  "AA", "KD", "VE", "VK", "ZL", "ZS", "PY", "LU", "UA", "R",
    "UR", "OK", "OM", "SP", "HA", "YO", "LZ", "9A", "S5", "ON", "PA", "OE", "HB", "CT", "EI",
    "GM", "YB", "BV", "HL", "VU", "4X", "TA", "E7", "YU", "LY", "ES", "XE", "CE", "HK", "KH"};
// Prefixes of a station operating away from home: SV8/QQ7ZZZ.
constexpr std::array<std::string_view, 16> kPortablePrefixes = {
    "SV8", "DL", "EA8", "F",   "I",   "HB0", "OH0", "SV9",
    "IS0", "TF", "LX",  "CT3", "EA6", "9H",  "OY",  "TK"};

// Some names hold non-ASCII bytes written as escapes. appendField counts their length in bytes,
// not characters.
constexpr std::array<std::string_view, 44> kNames = {
    "John",          "Mike",          "Hans",
    "Peter",         "Paolo",         "Giovanni",
    "Maria",         "Yuri",          "Kenji",
    "Takeshi",       "Bob",           "Bill",
    "Tom",           "Dave",          "Steve",
    "Klaus",         "Wolfgang",      "Jan",
    "Piet",          "Lars",          "Sven",
    "Mikko",         "Antonio",       "Carlos",
    "Pedro",         "Luis",          "Andrzej",
    "Pavel",         "Ivan",          "Dimitris",
    "Nikos",         "Ahmed",         "Chen",
    "Raj",           "Ana",           "Eva",
    "Jos\xC3\xA9",   "J\xC3\xBCrgen", "Fran\xC3\xA7ois",
    "\xC5\x81ukasz", "S\xC3\xB8ren",  "Ren\xC3\xA9",
    "Alexander",     "Christopher"};

// Entries with spaces and escaped non-ASCII bytes exercise values that are more than plain single
// words.
constexpr std::array<std::string_view, 40> kTowns = {
    "Berlin",        "Hamburg",       "Paris",          "Lyon",
    "London",        "Leeds",         "Roma",           "Milano",
    "Madrid",        "Athens",        "Helsinki",       "Stockholm",
    "Oslo",          "Tokyo",         "Osaka",          "Boston",
    "Denver",        "Austin",        "Toronto",        "Sydney",
    "Auckland",      "Cape Town",     "Rio de Janeiro", "Buenos Aires",
    "Moscow",        "Kyiv",          "Praha",          "Warszawa",
    "Budapest",      "Sofia",         "Zagreb",         "Wien",
    "Lisboa",        "Dublin",        "Seoul",          "S\xC3\xA3o Paulo",
    "Z\xC3\xBCrich", "Krak\xC3\xB3w", "Thessaloniki",   "Palo Alto"};

// The last few long entries push some records well above the average size.
constexpr std::array<std::string_view, 24> kComments = {
    "tnx QSO 73",
    "tnx fer QSO es 73",
    "nice sig",
    "QRM",
    "QSB deep",
    "first QSO",
    "new one",
    "CQ WW DX",
    "WAE contest",
    "pse QSL direct",
    "LoTW + eQSL",
    "dipole 100W",
    "yagi 3 el",
    "POTA QQ-1234",
    "SOTA QQ/NO-001",
    "IOTA EU-015",
    "op at club station",
    "long path",
    "grey line",
    "weak but ok",
    "tnx for the report, hope to cu again on 20m",
    "worked during the evening opening, strong signal from the east coast",
    "QSL via bureau pse, tnx fer nice chat about antennas and the weather",
    "73"};

constexpr std::array<std::string_view, 7> kSatellites = {"AO-91", "SO-50",  "IO-117", "RS-44",
                                                         "AO-7",  "QO-100", "ISS"};
constexpr std::array<std::string_view, 7> kContinents = {"EU", "NA", "SA", "AS", "AF", "OC", "AN"};
constexpr std::array<std::string_view, 12> kCountries = {
    "Germany", "France",    "England", "Italy",
    "Spain",   "Greece",    "Japan",   "United States of America",
    "Canada",  "Australia", "Brazil",  "Poland"};
// "100.0" gives a power with a decimal point beside the whole numbers.
constexpr std::array<std::string_view, 7> kPowers = {"5",   "10",   "50",   "100",
                                                     "400", "1000", "100.0"};

// A band range in kHz, with lowKhz inclusive and highKhz exclusive for generated frequencies, and
// a weight for pickWeighted.
struct Band {
    std::string_view name;
    long lowKhz;
    long highKhz;
    int weight;
};
// The weights sum to 100, so each weight is the band's chance in percent. appendRecord takes index
// 11, the 2M entry, for satellite contacts, so reordering this table changes that choice.
constexpr std::array<Band, 13> kBands = {{
    {"160M", 1810, 2000, 2},
    {"80M", 3500, 3800, 8},
    {"60M", 5351, 5366, 1},
    {"40M", 7000, 7200, 16},
    {"30M", 10100, 10150, 6},
    {"20M", 14000, 14350, 24},
    {"17M", 18068, 18168, 7},
    {"15M", 21000, 21450, 10},
    {"12M", 24890, 24990, 4},
    {"10M", 28000, 29700, 10},
    {"6M", 50000, 52000, 5},
    {"2M", 144000, 146000, 5},
    {"70CM", 430000, 440000, 2},
}};

struct Mode {
    std::string_view name;
    int weight;
};
// The weights also sum to 100. "MFSK" is the one mode that gets a SUBMODE tag in appendRecord.
constexpr std::array<Mode, 10> kModes = {{{"FT8", 35},
                                          {"SSB", 25},
                                          {"CW", 20},
                                          {"FT4", 5},
                                          {"RTTY", 4},
                                          {"FM", 4},
                                          {"PSK31", 2},
                                          {"JT65", 2},
                                          {"AM", 1},
                                          {"MFSK", 2}}};

// A call sign: a home call of a real prefix and a fictional suffix, or a fully fictional one,
// sometimes portable (SV8/QQ7ZZZ, QQ1ABC/P).
std::string makeCall(Rng& rng) {
    // In the 70% branch a call such as "DL" + "3" + "QQ" + optional "X" gives "DL3QQX". The other
    // branch gives calls like "QR7ABC" with two or three letters.
    std::string call;
    if (rng.percent(70)) {
        call += pick(rng, kPrefixes);
        call += digit(rng);
        call += rng.percent(50) ? "QQ" : "QR";
        if (rng.percent(60)) {
            call += letter(rng);
        }
    } else {
        call += rng.percent(50) ? "QQ" : "QR";
        call += digit(rng);
        const int letters = rng.between(2, 3);
        for (int i = 0; i < letters; ++i) {
            call += letter(rng);
        }
    }
    // One draw in 1000 picks the decoration: 0-59 portable prefix, 60-119 "/P", 120-139 "/M",
    // 140-149 "/MM", 150-159 "/QRP", 160-169 "/" and a digit, 170-174 prefix plus "/P". Draws of
    // 175 and above, 82.5% of calls, stay plain.
    const std::uint32_t decoration = rng.below(1000);
    if (decoration < 60) {
        call = std::string(pick(rng, kPortablePrefixes)) + "/" + call;
    } else if (decoration < 120) {
        call += "/P";
    } else if (decoration < 140) {
        call += "/M";
    } else if (decoration < 150) {
        call += "/MM";
    } else if (decoration < 160) {
        call += "/QRP";
    } else if (decoration < 170) {
        call += "/";
        call += digit(rng);
    } else if (decoration < 175) {
        call = std::string(pick(rng, kPortablePrefixes)) + "/" + call + "/P";
    }
    return call;
}

// February is fixed at 28 days, so no date falls on 29 February. Every date is a valid YYYYMMDD of
// 8 characters.
std::string makeDate(Rng& rng) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is drawn before the year even though it is written after it. Swapping these draws
    // would change every later value for a seed.
    const int month = rng.between(1, 12);
    std::string date;
    appendNumber(date, rng.between(1995, 2024), 4);
    appendNumber(date, month, 2);
    appendNumber(date, rng.between(1, kDays[static_cast<std::size_t>(month - 1)]), 2);
    return date;
}

// Gives HHMM, or HHMMSS when `seconds`, always zero-padded.
std::string makeTime(Rng& rng, bool seconds) {
    std::string time;
    appendNumber(time, rng.between(0, 23), 2);
    appendNumber(time, rng.between(0, 59), 2);
    if (seconds) {
        appendNumber(time, rng.between(0, 59), 2);
    }
    return time;
}

// The field letters run A to R (18) and the subsquare letters a to x (24). Output looks like
// "JN45" or "JN45ab".
std::string makeGrid(Rng& rng, bool six) {
    std::string grid;
    grid += static_cast<char>('A' + rng.below(18));
    grid += static_cast<char>('A' + rng.below(18));
    grid += digit(rng);
    grid += digit(rng);
    if (six) {
        grid += static_cast<char>('a' + rng.below(24));
        grid += static_cast<char>('a' + rng.below(24));
    }
    return grid;
}

std::string makeFrequency(Rng& rng, const Band& band) {
    // The offset covers the band minus its top edge. For 20M the offset is below(350000), added to
    // 14000000 Hz. The 70CM span of 10,000,000 still fits the 32-bit bound.
    const long hz = band.lowKhz * 1000 + static_cast<long>(rng.below(static_cast<std::uint32_t>(
                                             (band.highKhz - band.lowKhz) * 1000)));
    std::string text = std::to_string(hz / 1000000) + ".";
    // For hz 14074123, the whole part gives "14." and the six-digit padded remainder gives
    // "074123", so the text is "14.074123".
    appendNumber(text, hz % 1000000, 6);
    // Loggers write 3 to 6 decimals.
    text.resize(text.size() - rng.below(4));
    return text;
}

std::string makeReport(Rng& rng, std::string_view mode) {
    // Digital modes report a signed two-digit dB value: -7 gives "-07", and 0 gives "+00".
    if (mode == "FT8" || mode == "FT4" || mode == "JT65" || mode == "MFSK") {
        const int db = rng.between(-24, 15);
        std::string text = db < 0 ? "-" : "+";
        appendNumber(text, db < 0 ? -db : db, 2);
        return text;
    }
    if (mode == "CW" || mode == "RTTY" || mode == "PSK31") {
        // Gives RST with a tone digit, from "559" to "599"; other modes get the two-digit "55" to
        // "59".
        return std::string("5") + static_cast<char>('5' + rng.below(5)) + "9";
    }
    return std::string("5") + static_cast<char>('5' + rng.below(5));
}

} // namespace

// Writes the name as given, without checks, and the length as the byte size of the value. Embedded
// NUL bytes and multi-byte characters are counted, so ("BAND", "20M") gives "<BAND:3>20M".
void appendField(std::string& out, std::string_view name, std::string_view value) {
    out += '<';
    out += name;
    out += ':';
    out += std::to_string(value.size());
    out += '>';
    out += value;
}

// All values are fixed, so the header bytes are the same for every seed. With lineEnds false, the
// free text, tags and "<EOH>" follow each other with no separator.
void appendHeader(std::string& out, bool lineEnds) {
    const std::string_view end = lineEnds ? "\r\n" : "";
    out += "Generated ADIF log for the adif2trovak benchmarks (fictional contacts)";
    out += end;
    appendField(out, "ADIF_VER", "3.1.4");
    out += end;
    appendField(out, "PROGRAMID", "gen_adif");
    out += end;
    appendField(out, "PROGRAMVERSION", "1.0");
    out += end;
    appendField(out, "CREATED_TIMESTAMP", "20240101 120000");
    out += end;
    out += "<EOH>";
    out += end;
}

// Draws the core contact first, then a random set of optional tags, then a naming style. The tags
// are collected in `fields` before anything is written, so the style can rename every tag name
// before output.
void ContactGenerator::appendRecord(std::string& out, bool withRecordEnd) {
    Rng& rng = m_rng;
    // Counts records over the generator's life; APP_GENLOG_QSOID and STX are derived from it.
    ++m_serial;
    struct Field {
        std::string name;
        std::string value;
    };
    std::vector<Field> fields;
    fields.reserve(24);
    const auto add = [&](std::string_view name, std::string value) {
        fields.push_back({std::string(name), std::move(value)});
    };

    // The contact itself: always there.
    const bool satellite = rng.percent(3);
    const std::string call = makeCall(rng);
    const std::string date = makeDate(rng);
    // In 40% of records QSO_DATE and TIME_ON come before CALL, so readers cannot rely on CALL
    // coming first.
    const bool dateFirst = rng.percent(40);
    if (dateFirst) {
        add("QSO_DATE", date);
        add("TIME_ON", makeTime(rng, rng.percent(70)));
        add("CALL", call);
    } else {
        add("CALL", call);
        add("QSO_DATE", date);
        add("TIME_ON", makeTime(rng, rng.percent(70)));
    }
    std::string mode(pickWeighted(rng, kModes).name);
    if (satellite) {
        mode = rng.percent(50) ? "FM" : "SSB";
    }
    // pickWeighted runs only for non-satellite contacts, so a satellite record consumes one draw
    // fewer here.
    const Band& band = satellite ? kBands[11] : pickWeighted(rng, kBands);
    // Below 25 only BAND is written, 25 to 84 both, 85 and above only FREQ: 25%, 60% and 15%.
    // Every record gets at least one of the two.
    const std::uint32_t bandOrFreq = rng.below(100);
    if (bandOrFreq < 85) {
        std::string name(band.name);
        // Lower-cases about 30% of band values, giving "20m" instead of "20M".
        if (rng.percent(30)) {
            lowerInPlace(name);
        }
        add("BAND", name);
    }
    if (bandOrFreq >= 25) {
        add("FREQ", makeFrequency(rng, band));
    }
    add("MODE", mode);
    if (mode == "MFSK") {
        add("SUBMODE", "FT4");
    }
    add("RST_SENT", makeReport(rng, mode));
    add("RST_RCVD", makeReport(rng, mode));
    if (satellite) {
        const std::string_view sat = pick(rng, kSatellites);
        add("PROP_MODE", "SAT");
        add("SAT_NAME", std::string(sat));
        add("SAT_MODE", sat == "QO-100" ? "S/X" : (rng.percent(50) ? "U/V" : "V/U"));
        add("COMMENT", rng.percent(70) ? std::string(sat) : std::string(sat) + " good pass");
    }

    // The rest: a random choice among the common optional tags, in a logger's fixed order.
    // 10 to 20 tags, fewer more often (a typical logger writes 12 to 15).
    const std::uint32_t extra = rng.below(11);
    const int target =
        10 + static_cast<int>(rng.percent(40) ? extra : std::min(extra, rng.below(11)));
    // The declaration order here is the order in which the chosen optional tags are written after
    // sorting.
    enum Optional {
        QslSent,
        QslRcvd,
        Name,
        Qth,
        Grid,
        Comment,
        QslVia,
        TxPwr,
        AppId,
        AppMode,
        Operator,
        Station,
        TimeOff,
        Dxcc,
        Cqz,
        Ituz,
        Cont,
        MyGrid,
        Country,
        QslsDate,
        LotwSent,
        Iota,
        Contest,
        PropMode,
        OptionalCount
    };
    // Starts from the identity order 0 to OptionalCount-1, so the shuffle below draws distinct
    // tags.
    std::array<int, OptionalCount> order{};
    for (int i = 0; i < OptionalCount; ++i) {
        order[static_cast<std::size_t>(i)] = i;
    }
    // Subtracts the core tags already added. A target of 13 with 7 core fields asks for 6 optional
    // entries. The final count can still differ, because Comment and PropMode may add nothing and
    // Contest adds two tags.
    const int wanted = std::max(0, target - static_cast<int>(fields.size()));
    // A partial Fisher-Yates shuffle: each of the first `wanted` slots swaps with a random later
    // slot, giving a uniform choice without repeats.
    for (int i = 0; i < wanted && i < OptionalCount; ++i) {
        const int j = rng.between(i, OptionalCount - 1);
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
    }
    // Only the chosen prefix is sorted, so the picked tags come out in the enum's fixed order.
    std::sort(order.begin(), order.begin() + std::min(wanted, static_cast<int>(OptionalCount)));
    for (int i = 0; i < wanted && i < OptionalCount; ++i) {
        switch (order[static_cast<std::size_t>(i)]) {
        case QslSent:
            // Indexes the four-character literal with a draw below 4 to get one status letter.
            add("QSL_SENT", std::string(1, "YNRQ"[rng.below(4)]));
            break;
        case QslRcvd:
            add("QSL_RCVD", std::string(1, "YNR"[rng.below(3)]));
            break;
        case Name: {
            std::string name(pick(rng, kNames));
            if (rng.percent(25)) {
                upperInPlace(name);
            }
            add("NAME", name);
            break;
        }
        case Qth:
            add("QTH", std::string(pick(rng, kTowns)));
            break;
        case Grid:
            add("GRIDSQUARE", makeGrid(rng, rng.percent(70)));
            break;
        case Comment:
            // Skipped for satellites, which already carry a COMMENT. This case then adds nothing,
            // leaving the record one tag short of target.
            if (!satellite) {
                if (rng.percent(15)) {
                    const std::string manager = makeCall(rng);
                    add("COMMENT", "via " + manager + (rng.percent(50) ? " direct" : " bureau"));
                } else {
                    add("COMMENT", std::string(pick(rng, kComments)));
                }
            }
            break;
        case QslVia:
            if (rng.percent(40)) {
                add("QSL_VIA", std::string(rng.percent(50) ? "QQ1AA" : "QR5QQ"));
            } else {
                std::string manager = rng.percent(50) ? "QQ" : "QR";
                manager += digit(rng);
                manager += letter(rng);
                manager += letter(rng);
                add("QSL_VIA", manager);
            }
            break;
        case TxPwr:
            add("TX_PWR", std::string(pick(rng, kPowers)));
            break;
        case AppId:
            // The first record gives "100001".
            add("APP_GENLOG_QSOID", std::to_string(100000 + m_serial));
            break;
        case AppMode:
            // SSB, FM and AM map to PHONE, CW to CW, and every other mode, including the digital
            // ones, to DATA.
            add("APP_LoTW_MODEGROUP", mode == "SSB" || mode == "FM" || mode == "AM"
                                          ? "PHONE"
                                          : (mode == "CW" ? "CW" : "DATA"));
            break;
        case Operator:
            add("OPERATOR", "QR0GEN");
            break;
        case Station:
            add("STATION_CALLSIGN", "QR0GEN");
            break;
        case TimeOff:
            add("TIME_OFF", makeTime(rng, rng.percent(70)));
            break;
        case Dxcc:
            // The DXCC number is drawn independently of the call, so it need not match the call's
            // prefix.
            add("DXCC", std::to_string(rng.between(1, 522)));
            break;
        case Cqz:
            add("CQZ", std::to_string(rng.between(1, 40)));
            break;
        case Ituz:
            add("ITUZ", std::to_string(rng.between(1, 90)));
            break;
        case Cont:
            add("CONT", std::string(pick(rng, kContinents)));
            break;
        case MyGrid:
            add("MY_GRIDSQUARE", "JN45ab");
            break;
        case Country:
            add("COUNTRY", std::string(pick(rng, kCountries)));
            break;
        case QslsDate:
            add("QSLSDATE", makeDate(rng));
            break;
        case LotwSent:
            add("LOTW_QSL_SENT", "Y");
            break;
        case Iota: {
            std::string iota(pick(rng, kContinents));
            iota += '-';
            appendNumber(iota, rng.between(1, 199), 3);
            add("IOTA", iota);
            break;
        }
        case Contest:
            add("SRX", std::to_string(rng.between(1, 2500)));
            // Wraps the serial below 10000, so record 10001 sends "1".
            add("STX", std::to_string(m_serial % 10000));
            break;
        case PropMode:
            // Skipped for satellites, which already wrote PROP_MODE, so a record never holds two
            // of these.
            if (!satellite) {
                add("PROP_MODE", std::string(rng.percent(50) ? "F2" : "ES"));
            }
            break;
        default:
            break;
        }
    }

    // Tag style of the logger: upper case, lower case or capitalised names; a data-type
    // indicator on the date now and then; with or without a blank between tags.
    const std::uint32_t style = rng.below(100);
    const bool blanks = rng.percent(40);
    for (Field& field : fields) {
        if (style < 20) {
            lowerInPlace(field.name);
        } else if (style < 25) {
            lowerInPlace(field.name);
            // Every tag name is non-empty, so index 0 always exists.
            field.name[0] = upperAscii(field.name[0]);
        }
        // The size check rejects most names cheaply. Comparing an upper-case copy matches QSO_DATE
        // in all three styles, so the indicator can appear as "qso_date:8:D" too. makeDate always
        // gives 8 characters.
        if (field.name.size() == 8 && upperCopy(field.name) == "QSO_DATE" && rng.percent(5)) {
            field.name += ":8:D"; // written as is: the length stays right
            out += '<';
            out += field.name;
            out += '>';
            out += field.value;
        } else {
            appendField(out, field.name, field.value);
        }
        // The blank also follows the last tag, just before the record end.
        if (blanks) {
            out += ' ';
        }
    }
    if (withRecordEnd) {
        out += style < 20 ? "<eor>" : "<EOR>";
    }
}

// Lists the shape names that writeShape accepts; gen_adif prints it in its usage and error
// messages.
const char* const kShapeHelp =
    "  realistic     header, then N contacts of 10 to 20 tags, one a line (CR LF)\n"
    "  oneline       header and N contacts without any line end: one long line\n"
    "  onelinebody   header lines, then N contacts on one line without any line end\n"
    "  noeor         header, then N contact lines without any <EOR>\n"
    "  endless       header, then N contacts without any <EOR> or line end: one endless line\n"
    "  bigrecord     10 contacts, one contact of N COMMENT fields, one a line, 10 contacts\n"
    "  eohlast       N contact lines, then <EOH> on the last line and nothing behind it\n"
    "  bigvalue      10 contacts, one contact whose COMMENT holds N bytes, 10 contacts\n"
    "  maxfields     header, then N records of all 54 catalogue tags at their full width\n"
    "  len-intmax, len-overflow, len-negative, len-empty: N contacts around records whose\n"
    "                CALL and COMMENT lengths read 2147483647, 99999999999, -1 or nothing\n"
    "  nul-bytes     N contacts around records with NUL bytes in values and tag names\n"
    "  all-bytes     N contacts around 256 records, each with one byte 0-255 in its call,\n"
    "                its comment and a tag name, and a comment and name of all 256 bytes\n"
    "  cut-tag       header, N contacts, then a record that ends in the middle of a tag\n";

namespace {

// Collects output, writes it in large blocks and keeps the figures of ShapeStats.
class Sink {
public:
    // Reserves twice the flush threshold because one append can push the text past kBlock before
    // maybeFlush runs.
    explicit Sink(std::FILE* out) : m_out(out) { m_text.reserve(kBlock * 2); }
    // Writes any text left when finish was never reached. After finish the text is empty, so this
    // writes nothing.
    ~Sink() { flush(); }
    std::string& text() { return m_text; }
    void maybeFlush() {
        if (m_text.size() >= kBlock) {
            flush();
        }
    }
    // Marks the end of the header or of a record at the current end of the output.
    void endRecord(long records = 1) {
        const std::uint64_t now = written();
        m_stats.largestRecord = std::max(m_stats.largestRecord, now - m_lastEnd);
        m_lastEnd = now;
        m_stats.records += records;
    }
    ShapeStats finish() {
        flush();
        m_stats.bytes = m_flushed;
        // Text after the last end, such as an unterminated body or a cut tag, counts as one more
        // span.
        m_stats.largestRecord = std::max(m_stats.largestRecord, m_flushed - m_lastEnd);
        return m_stats;
    }

private:
    std::uint64_t written() const { return m_flushed + m_text.size(); }
    // m_flushed counts bytes handed to fwrite, so `bytes` is the total length of the generated
    // log.
    void flush() {
        if (!m_text.empty()) {
            std::fwrite(m_text.data(), 1, m_text.size(), m_out);
            m_flushed += m_text.size();
            m_text.clear();
        }
    }

    // A 1 MiB (1048576-byte) flush threshold bounds the memory held however large N is.
    static constexpr std::size_t kBlock = 1 << 20;
    std::FILE* m_out;
    std::string m_text;
    std::uint64_t m_flushed = 0;
    std::uint64_t m_lastEnd = 0;
    ShapeStats m_stats;
};

// The header's end is the first span boundary, so the header never counts as a record or as part
// of the first one.
void header(Sink& sink, bool lineEnds = true) {
    appendHeader(sink.text(), lineEnds);
    sink.endRecord(0);
}

// The CR LF is appended before endRecord, so line ends count toward the record's span. Without
// record ends nothing is marked, so the whole body becomes one span that finish measures.
void contacts(Sink& sink, ContactGenerator& gen, long n, bool recordEnd, bool lineEnds) {
    for (long i = 0; i < n; ++i) {
        gen.appendRecord(sink.text(), recordEnd);
        if (lineEnds) {
            sink.text() += "\r\n";
        }
        if (recordEnd) {
            sink.endRecord();
        }
        sink.maybeFlush();
    }
}

// A value of exactly `width` characters for a catalogue entry: realistic where the entry has
// a fixed form, letters and digits up to the width otherwise.
std::string fullWidthValue(Rng& rng, int entryNumber, int width) {
    std::string value;
    switch (entryNumber) {
    case entry::Call:
        // The call gets a portable prefix, so it tends to be long before the final resize cuts or
        // pads it to the width.
        value = "SV8/" + makeCall(rng);
        break;
    case entry::QsoDate:
        // Trailing blanks keep the date readable after trimming; the declared length and the
        // bytes still fill the width.
        value = makeDate(rng);
        // resize pads the date with blanks, or cuts it when the width is below 8, and returns
        // before the filler loop.
        value.resize(static_cast<std::size_t>(width), ' ');
        return value;
    case entry::TimeOn:
    case entry::TimeOff:
        value = makeTime(rng, true);
        break;
    case entry::Comment:
        value = "via QQ1AA direct, tnx fer the QSO es 73 de QR0GEN, hope to cu agn";
        break;
    default:
        break;
    }
    // Pads with random letters (70%) and digits. The resize after it cuts values that are already
    // longer, such as the fixed comment, down to the width.
    while (value.size() < static_cast<std::size_t>(width)) {
        value += rng.percent(70) ? letter(rng) : digit(rng);
    }
    value.resize(static_cast<std::size_t>(width));
    return value;
}

} // namespace

// Entry numbers start at 1 while catalogue rows start at 0, hence e - 1. The caller's Rng
// continues its own sequence, so the values follow from the seed.
void appendFullWidthRecord(std::string& out, Rng& rng) {
    for (int e = 1; e <= kFieldCount; ++e) {
        const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(e - 1)];
        appendField(out, row.name, fullWidthValue(rng, e, row.width));
    }
    out += "<EOR>";
}

namespace {

// The record of a small hostile shape, or an empty text when the shape is none of them.
std::string hostileRecords(std::string_view shape) {
    std::string text;
    const auto contactTail = [](std::string& out) {
        appendField(out, "QSO_DATE", "20240101");
        appendField(out, "TIME_ON", "1200");
        appendField(out, "BAND", "20M");
        appendField(out, "MODE", "CW");
        out += "<EOR>\r\n";
    };
    // Writes three records: CALL with the odd length, a normal CALL with a COMMENT of the odd
    // length, and CALL with the odd length plus an ":S" type indicator. For "len-empty" the tag
    // reads "<CALL:>".
    const auto lengths = [&](std::string_view lengthText) {
        text += "<CALL:";
        text += lengthText;
        text += ">QQ1ABC";
        contactTail(text);
        appendField(text, "CALL", "QQ2ABC");
        text += "<COMMENT:";
        text += lengthText;
        text += ">tnx QSO";
        contactTail(text);
        text += "<CALL:";
        text += lengthText;
        text += ":S>QQ3ABC";
        contactTail(text);
    };
    if (shape == "len-intmax") {
        lengths("2147483647");
    } else if (shape == "len-overflow") {
        lengths("99999999999");
    } else if (shape == "len-negative") {
        lengths("-1");
    } else if (shape == "len-empty") {
        lengths("");
    } else if (shape == "nul-bytes") {
        using namespace std::string_view_literals;
        appendField(text, "CALL", "QQ1\0AB"sv);
        appendField(text, "NAME", "\0\0\0"sv);
        contactTail(text);
        text += "<CA\0LL:6>QQ2ABC"sv;
        text += "<\0:3>abc"sv;
        appendField(text, "CALL", "\0QQ3AB"sv);
        contactTail(text);
        appendField(text, "CALL", "QQ4ABC");
        text += "<COMMENT:5>\0\0\0\0\0"sv;
        // The NUL inside "<\0EOR>" keeps it from matching "<EOR>", so only contactTail's three
        // ends are counted for this shape.
        text += "<QSO_DATE\0:8>20240101<\0EOR>"sv;
        contactTail(text);
    } else if (shape == "all-bytes") {
        // Loops over every byte value from 0 to 255 and places that byte in a call value, a
        // comment value and two tag names.
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            appendField(text, "CALL", std::string(1, c) + "QQ1A" + std::string(1, c));
            appendField(text, "COMMENT", "byte " + std::string(1, c) + " end");
            text += "<NA";
            text += c;
            text += "ME:3>abc<";
            text += c;
            text += ":1>x";
            contactTail(text);
        }
        std::string all;
        for (int b = 0; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        appendField(text, "CALL", "QQ5ABC");
        appendField(text, "COMMENT", all);
        appendField(text, "NAME", all);
        contactTail(text);
    }
    return text;
}

} // namespace

// `text` stays valid for the whole call because flush clears the Sink's string rather than
// replacing it.
std::optional<ShapeStats> writeShape(std::string_view shape, long n, std::uint64_t seed,
                                     std::FILE* out) {
    Sink sink(out);
    ContactGenerator gen(seed);
    std::string& text = sink.text();
    if (shape == "realistic") {
        header(sink);
        contacts(sink, gen, n, true, true);
    } else if (shape == "oneline") {
        header(sink, false);
        contacts(sink, gen, n, true, false);
    } else if (shape == "onelinebody") {
        header(sink);
        contacts(sink, gen, n, true, false);
    } else if (shape == "noeor") {
        header(sink);
        contacts(sink, gen, n, false, true);
    } else if (shape == "endless") {
        header(sink);
        contacts(sink, gen, n, false, false);
    } else if (shape == "bigrecord") {
        header(sink);
        contacts(sink, gen, 10, true, true);
        appendField(text, "CALL", "QQ9BIG");
        appendField(text, "QSO_DATE", "20240101");
        appendField(text, "TIME_ON", "1200");
        text += "\r\n";
        // maybeFlush inside the loop keeps memory bounded, since this one record grows with N
        // until its "<EOR>".
        for (long i = 0; i < n; ++i) {
            appendField(text, "COMMENT", "tnx fer the long QSO es 73");
            text += "\r\n";
            sink.maybeFlush();
        }
        text += "<EOR>\r\n";
        sink.endRecord();
        contacts(sink, gen, 10, true, true);
    } else if (shape == "eohlast") {
        contacts(sink, gen, n, true, true);
        text += "<EOH>\r\n";
        sink.endRecord(0);
    } else if (shape == "bigvalue") {
        header(sink);
        contacts(sink, gen, 10, true, true);
        appendField(text, "CALL", "QQ9BIG");
        appendField(text, "QSO_DATE", "20240101");
        appendField(text, "TIME_ON", "1200");
        appendField(text, "MODE", "SSB");
        // The declared length is exactly N. The loop below writes whole or partial copies of the
        // 38-byte phrase until N bytes are out: N = 100 gives 38 + 38 + 24.
        text += "<COMMENT:" + std::to_string(n) + ">";
        static constexpr std::string_view kWords = "tnx fer the long QSO es hpe cu agn 73 ";
        for (long written = 0; written < n;) {
            const auto take = static_cast<std::size_t>(
                std::min<long>(n - written, static_cast<long>(kWords.size())));
            text.append(kWords.substr(0, take));
            written += static_cast<long>(take);
            sink.maybeFlush();
        }
        text += "<EOR>\r\n";
        sink.endRecord();
        contacts(sink, gen, 10, true, true);
    } else if (shape == "maxfields") {
        header(sink);
        // Uses the generator's Rng directly, so these records do not advance the contact serial.
        for (long i = 0; i < n; ++i) {
            appendFullWidthRecord(text, gen.rng());
            text += "\r\n";
            sink.endRecord();
            sink.maybeFlush();
        }
    } else if (shape == "cut-tag") {
        header(sink);
        contacts(sink, gen, n, true, true);
        appendField(text, "CALL", "QQ1CUT");
        appendField(text, "QSO_DATE", "20240101");
        // The tag is left unterminated with no record end; finish counts this tail as the last
        // span.
        text += "<TIME_O";
    } else {
        const std::string hostile = hostileRecords(shape);
        // An empty result means the shape is unknown. Nothing has been written yet, so the Sink's
        // destructor leaves the output empty.
        if (hostile.empty()) {
            return std::nullopt;
        }
        header(sink);
        // The contacts are split around the hostile block: N = 5 gives 2 before and 3 after.
        contacts(sink, gen, n / 2, true, true);
        // The hostile block counts as one record for the largest size: a generous bound.
        text += hostile;
        long ends = 0;
        // Each search restarts one byte after the last match, counting every "<EOR>" in the block.
        for (std::size_t at = hostile.find("<EOR>"); at != std::string::npos;
             at = hostile.find("<EOR>", at + 1)) {
            ++ends;
        }
        sink.endRecord(ends);
        contacts(sink, gen, n - n / 2, true, true);
    }
    // Flushes the remaining text and fills in the byte total and the last span.
    return sink.finish();
}

} // namespace adif2trovak::bench

/*
 * Checks Controllo_Adif_Import, the normalisation of one QSO record. Records are built with
 * recordWith, the function runs once, and the test compares the returned record_error and the
 * entry values it left. recordWith starts from a call, date and time that pass the checks, so each
 * table row changes only the entries of the step it tests. Each parameterised table covers one
 * step, and testing_support::rowName names its tests after the rows. The record-error table fixes
 * one set of inputs and shows how far the steps run before a failing call, date or time check
 * stops the rest.
 */
#include "normalise/normalise.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

// One entry to set: its number and its text. The tables pass an empty text for an entry that is
// not given.
struct Value {
    int entryNumber;
    const char* text;
};

// A record as the extraction leaves it: a call, a date and a time that pass every check, then
// `values` on top.
QsoRecord recordWith(std::initializer_list<Value> values) {
    QsoRecord record;
    ModuliLettura(record);
    record.value(entry::Call) = "QQ1AA";
    record.value(entry::QsoDate) = "20020530";
    record.value(entry::TimeOn) = "1425";
    // The given values go in after the defaults, so a row can replace the call, date or time, even
    // with an empty text that then fails its check.
    for (const Value& v : values) {
        record.value(v.entryNumber) = v.text;
    }
    return record;
}

// Every entry from 1 to kFieldCount holds "ab", so one run shows which entries the case folding
// reaches and which it leaves.
TEST(CaseFolding, UpperCasesTheWebLogEntriesOnly) {
    QsoRecord record;
    ModuliLettura(record);
    for (int i = 1; i <= kFieldCount; ++i) {
        record.value(i) = "ab";
    }
    // "ab" is no date, so the normalisation stops with the date check; up to there no step
    // changes a value "ab" other than by its letter case.
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::BadDate);

    // The entries expected in upper case. Every other number up to kFieldCount, such as 19, 20,
    // 33, 40 or 41, must keep "ab".
    const std::vector<int> folded = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                     14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28,
                                     29, 30, 31, 32, 34, 35, 36, 37, 38, 39, 42, 43};
    for (int i = 1; i <= kFieldCount; ++i) {
        const bool upper = std::find(folded.begin(), folded.end(), i) != folded.end();
        EXPECT_EQ(record.value(i), upper ? "AB" : "ab") << "entry " << i;
    }
}

// Only ASCII letters change: "qq1aa/p\xe4" becomes "QQ1AA/P\xe4", and the 0xe9 byte before "ric"
// stays as it is while the letters behind it are folded.
TEST(CaseFolding, LeavesBytesBeyondAsciiLetters) {
    QsoRecord record = recordWith({{entry::Call, "qq1aa/p\xe4"}, {entry::Name, "\xe9ric"}});
    Controllo_Adif_Import(record);
    EXPECT_EQ(record.value(entry::Call), "QQ1AA/P\xe4");
    EXPECT_EQ(record.value(entry::Name), "\xe9RIC");
}

// --- QSL route -------------------------------------------------------------------------------

struct RouteCase {
    const char* name;
    const char* operatorName;
    const char* personName;
    const char* qth;
    const char* comment;
    // The route as given. A non-empty value is only upper-cased and the other sources are not
    // searched, so "qq1aa" wins over "VIA QQ9ZZ X" in the name.
    const char* qslVia;
    const char* expected;
};

// A source qualifies when its trimmed text holds "VIA ", in the comment in either letter case,
// also where VIA ends a longer word as in "TRIVIA". The route is the word behind the first "VIA ",
// up to the next space; without such a space there is none. So "via qq1aa direct" gives "QQ1AA",
// while "QSL VIA QQ1AA" gives "". A later qualifying source replaces an earlier result, even with
// nothing: the qth beats the operator and the comment beats the name.
constexpr RouteCase kRouteCases[] = {
    {"CarriedRouteIsOnlyUpperCased", "", "VIA QQ9ZZ X", "", "", "qq1aa", "QQ1AA"},
    {"WordBehindViaInName", "", "VIA QQ1AA TNX", "", "", "", "QQ1AA"},
    {"WordEndingTheValueGivesNone", "", "PSE QSL VIA QQ1", "", "", "", ""},
    {"CommentIsSearchedWithoutLetterCase", "", "", "", "pse qsl via qq1aa direct", "", "QQ1AA"},
    {"NothingBehindTheCallGivesNone", "", "", "", "QSL VIA QQ1AA", "", ""},
    {"LastSourceWinsEvenWhenItYieldsNone", "", "VIA QQ1AA TNX", "", "QSL VIA QQ2BB", "", ""},
    {"QthBeatsOperator", "VIA QQ3C X", "", "VIA QQ2BB Y", "", "", "QQ2BB"},
    {"ViaWithDashDoesNotQualify", "", "", "", "VIA-QQ1AA X", "", ""},
    {"ViaWithColonDoesNotQualify", "", "", "", "VIA:QQ1AA X", "", ""},
    {"ViaEndingALongerWordQualifies", "", "", "", "TRIVIA X Y", "", "X"},
    {"SecondSpaceBehindViaGivesNone", "", "", "", "VIA  QQ1AA X", "", ""},
    {"FirstViaOfTheSourceCounts", "", "", "", "via qq1aa via qq2bb x", "", "QQ1AA"},
    {"RouteIsNotCutToItsWidth", "", "", "", "via qq1abcdefghij x", "", "QQ1ABCDEFGHIJ"},
    // A comment may end in a space (its tail rule): the space ends the route word...
    {"TrailingSpaceOfCommentEndsTheWord", "", "", "", "QSL VIA QQ1AA ", "", "QQ1AA"},
    // ...but a value qualifies only by "VIA " inside its trimmed text.
    {"ViaBeforeTrailingSpaceDoesNotQualify", "", "VIA QQ1AA TNX", "", "QSL VIA ", "", "QQ1AA"},
    {"NoSourceLeavesRouteEmpty", "QQ9ZZ", "ANNA", "MILANO", "TNX QSO", "", ""},
    // Long values are searched sixteen places a step: "VIA " in the second step, across two,
    // far into a comment, and cut by the value's end.
    {"ViaInTheSecondStep", "", "", "", "PSE QSL DIRECT OR VIA QQ1AA TNX", "", "QQ1AA"},
    {"ViaAcrossTwoSteps", "", "", "", "ABCDEFGHIJKLMNVIA QQ2BB X", "", "QQ2BB"},
    {"ViaFarIntoAComment", "", "", "",
     "THANKS FOR THE NICE QSO ON 20 METRES TODAY 73 via qq3cc direct", "", "QQ3CC"},
    {"ViaCutByTheEndDoesNotQualify", "", "QQ1AA VIA QQ2BB X", "", "QSL DIRECT PLEASE OR VIA", "",
     "QQ2BB"},
};

class QslRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(QslRoute, TakesTheWordBehindVia) {
    const RouteCase& c = GetParam();
    // Every source is set, empty ones included, so only the row decides which of them hold text.
    QsoRecord record = recordWith({{entry::Operator, c.operatorName},
                                   {entry::Name, c.personName},
                                   {entry::Qth, c.qth},
                                   {entry::Comment, c.comment},
                                   {entry::QslVia, c.qslVia}});
    // Call, date and time come valid from recordWith, so every row must pass with no error.
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::QslVia), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Normalise, QslRoute, testing::ValuesIn(kRouteCases),
                         testing_support::rowName);

// --- Band from frequency ---------------------------------------------------------------------

struct FrequencyCase {
    const char* name;
    // The frequency text as given. When Band is empty, its whole MHz, the part before the dot,
    // gives the band.
    const char* freq;
    const char* band;
    // Freq after the step is cut just behind its dot ("14.074" becomes "14.") and trimmed of
    // surrounding spaces; otherwise it is unchanged.
    const char* freqAfter;
};

// The whole MHz is read as a signed 32-bit number: an optional sign, then digits. Anything else,
// or a value beyond that range, reads 0. A range row turns the number into its band: 29.600 reads
// 29 and falls in the 28 row, 26 or 27 give "11", 1300 gives "1200". A number that no row covers,
// such as 7, 1296 or 2401, is written as it is.
constexpr FrequencyCase kFrequencyCases[] = {
    {"CutBehindTheDotStaysInFreq", "14.074", "14", "14."},
    {"TopBand", "1.840", "1.8", "1."},
    {"EightyMetres", "3.790", "3.5", "3."},
    {"NoRowGivesWholeMhz", "7.050", "7", "7."},
    {"ThirtyMetres", "10.120", "10", "10."},
    {"TwentyNineIsTenMetres", "29.600", "28", "29."},
    {"TwentyEightIsTenMetresNotCb", "28", "28", "28"},
    {"TwentySixIsCb", "26.965", "11", "26."},
    {"TwentySevenIsCb", "27.205", "11", "27."},
    {"SixMetres", "52.000", "50", "52."},
    {"SixtyIsSixMetres", "60", "50", "60"},
    {"FourMetres", "70.200", "70", "70."},
    {"TwoMetres", "145.500", "144", "145."},
    {"OneTwentyFive", "222.100", "220", "222."},
    {"SeventyCentimetres", "432.100", "432", "432."},
    {"ThirtyThreeCentimetres", "903", "902", "903"},
    {"BelowTheTwentyThreeRow", "1296.200", "1296", "1296."},
    {"TwentyThreeCentimetres", "1300", "1200", "1300"},
    {"ThirteenCentimetres", "2320.100", "2300", "2320."},
    {"AboveTheThirteenRow", "2401", "2401", "2401"},
    {"ThreeCentimetres", "10368.1", "10368", "10368."},
    {"SixtyMetres", "5.357", "5", "5."},
    {"BelowOneMhz", "0.1375", "0", "0."},
    {"DotAloneIsUnreadable", ".5", "0", "."},
    {"FinalDotReads", "14.", "14", "14."},
    {"PlusSignReads", "+5", "5", "+5"},
    {"MinusSignReads", "-7", "-7", "-7"},
    {"LettersAreUnreadable", "ABC", "0", "ABC"},
    {"DecimalCommaIsUnreadable", "14,074", "0", "14,074"},
    {"ExponentIsUnreadable", "1E3", "0", "1E3"},
    {"SpaceInsideIsUnreadable", "14 0", "0", "14 0"},
    {"SignApartFromDigitsIsUnreadable", "- 7", "0", "- 7"},
    {"LargestInt32Reads", "2147483647", "2147483647", "2147483647"},
    {"BeyondInt32IsZero", "2147483648", "0", "2147483648"},
    {"FarBeyondInt32IsZero", "9999999999", "0", "9999999999"},
    {"SmallestInt32Reads", "-2147483648", "-2147483648", "-2147483648"},
    {"SpacesAroundAreRead", " 14 ", "14", "14"},
};

class BandFromFrequency : public testing::TestWithParam<FrequencyCase> {};

TEST_P(BandFromFrequency, LooksUpTheWholeMhz) {
    const FrequencyCase& c = GetParam();
    // Only Freq is set, so Band is empty and comes from the frequency.
    QsoRecord record = recordWith({{entry::Freq, c.freq}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::Band), c.band);
    EXPECT_EQ(record.value(entry::Freq), c.freqAfter);
}

INSTANTIATE_TEST_SUITE_P(Normalise, BandFromFrequency, testing::ValuesIn(kFrequencyCases),
                         testing_support::rowName);

// --- Band names ------------------------------------------------------------------------------

struct BandNameCase {
    const char* name;
    // The band as given. When it is not empty it is used instead of the frequency.
    const char* band;
    const char* freq;
    const char* expected;
};

// A given band that equals a table name after case folding, in every character and in length,
// becomes its designation. "20M" gives "14" and "13CM" gives "2400", where the frequency 2320
// would give "2300". Any other text stays as it is: a designation such as "14", a near name, or a
// longer one.
constexpr BandNameCase kBandNameCases[] = {
    {"GivenBandBeatsFrequency", "20M", "7.050", "14"},
    {"LowerCaseNameIsFolded", "2m", "", "144"},
    {"TopBand", "160M", "", "1.8"},
    {"OneTwentyFive", "1.25M", "", "220"},
    {"ThirteenCentimetresNameIs2400", "13CM", "", "2400"},
    {"ThreeCentimetres", "3cm", "", "10G"},
    {"SixMillimetres", "6MM", "", "47G"},
    // Every other name of the table, in either letter case.
    {"EightyMetres", "80m", "", "3.5"},
    {"FortyMetres", "40M", "", "7"},
    {"ThirtyMetres", "30m", "", "10"},
    {"SeventeenMetres", "17M", "", "18"},
    {"FifteenMetres", "15m", "", "21"},
    {"TwelveMetres", "12M", "", "24"},
    {"TenMetres", "10m", "", "28"},
    {"SixMetres", "6M", "", "50"},
    {"SeventyCentimetres", "70cm", "", "432"},
    {"TwentyThreeCentimetres", "23CM", "", "1200"},
    {"NineCentimetres", "9cm", "", "3300"},
    {"SixCentimetres", "6CM", "", "5600"},
    {"CutCentimetreNameStays", "1.25C", "", "1.25C"},
    {"NameWithoutRowStays", "60M", "", "60M"},
    {"DesignationStays", "14", "", "14"},
    {"NeitherBandNorFrequency", "", "", ""},
    // A name is told by all its characters and its length, whatever the value held before.
    {"NameFollowedByMoreStays", "6MMM", "", "6MMM"},
    {"NameCutShortStays", "16", "", "16"},
    {"LongerThanAnyNameStays", "1.25MHZ1", "", "1.25MHZ1"},
};

// A band value that holds a zero byte is no band name, even where its bytes before the zero
// spell one.
TEST(BandName, ZeroByteIsPartOfTheValue) {
    QsoRecord record = recordWith({});
    // A string_view of length 3 puts the zero byte into the value, so the match of "6M" to "50"
    // must not stop at it.
    record.value(entry::Band) = std::string_view("6M\0", 3);
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::Band), std::string_view("6M\0", 3));
}

class BandName : public testing::TestWithParam<BandNameCase> {};

TEST_P(BandName, BecomesTheDesignation) {
    const BandNameCase& c = GetParam();
    QsoRecord record = recordWith({{entry::Band, c.band}, {entry::Freq, c.freq}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::Band), c.expected);
    EXPECT_EQ(record.value(entry::Freq), c.freq); // a given band leaves the frequency alone
}

INSTANTIATE_TEST_SUITE_P(Normalise, BandName, testing::ValuesIn(kBandNameCases),
                         testing_support::rowName);

// --- Locator ---------------------------------------------------------------------------------

struct LocatorCase {
    const char* name;
    const char* gridSquare;
    const char* wwl;
    const char* expected;
};

// An empty GridSquare takes Wwl as it is, lower case kept, while a given GridSquare is only
// upper-cased. Wwl itself never changes.
constexpr LocatorCase kLocatorCases[] = {
    {"EmptyTakesWwlInItsLetterCase", "", "jn47ab", "jn47ab"},
    {"GivenLocatorStays", "JN47", "JN47AB", "JN47"},
    {"GivenLocatorIsUpperCased", "jn47", "", "JN47"},
    {"BothEmpty", "", "", ""},
};

class Locator : public testing::TestWithParam<LocatorCase> {};

TEST_P(Locator, ComesFromWwlWhenEmpty) {
    const LocatorCase& c = GetParam();
    QsoRecord record = recordWith({{entry::GridSquare, c.gridSquare}, {entry::Wwl, c.wwl}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::GridSquare), c.expected);
    EXPECT_EQ(record.value(entry::Wwl), c.wwl);
}

INSTANTIATE_TEST_SUITE_P(Normalise, Locator, testing::ValuesIn(kLocatorCases),
                         testing_support::rowName);

// --- Mode and signal reports -----------------------------------------------------------------

struct ReportCase {
    const char* name;
    const char* mode;
    // The sent mode fills an empty Mode after the case folding, so "ssb" arrives in lower case;
    // ModeSent itself stays unchanged.
    const char* modeSent;
    const char* rstRcvd;
    const char* rstSent;
    const char* modeAfter;
    const char* rstRcvdAfter;
    const char* rstSentAfter;
};

// Empty reports become "599". Then, for a phone mode such as SSB, USB, LSB or FM, each report is
// cut to its first two characters, so "579" becomes "57". A mode still empty after the sent mode
// becomes "SSB" only after this, so its reports stay "599". Phone modes match in upper case only:
// Mode is folded first, but a ModeSent copied in lower case is not. Reports of other modes, such
// as FT8's "-17", stay.
constexpr ReportCase kReportCases[] = {
    {"PhoneReportsAreCutToTwo", "SSB", "", "", "579", "SSB", "59", "57"},
    {"OtherModesDefaultTo599", "CW", "", "", "", "CW", "599", "599"},
    {"ShortReportStays", "FM", "", "", "5", "FM", "59", "5"},
    {"LowerCaseModeIsFoldedToPhone", "usb", "", "599", "599", "USB", "59", "59"},
    {"SentModeFillsEmptyMode", "", "CW", "", "", "CW", "599", "599"},
    {"SentModeDoesNotReplaceMode", "SSB", "CW", "", "", "SSB", "59", "59"},
    {"SentPhoneModeCounts", "", "LSB", "", "", "LSB", "59", "59"},
    {"LowerCaseSentModeIsNoPhoneMode", "", "ssb", "", "", "ssb", "599", "599"},
    {"NoModeGets599ThenSsb", "", "", "", "", "SSB", "599", "599"},
    {"DigitalReportsStay", "FT8", "", "-17", "+05", "FT8", "-17", "+05"},
};

class Reports : public testing::TestWithParam<ReportCase> {};

TEST_P(Reports, FollowTheMode) {
    const ReportCase& c = GetParam();
    QsoRecord record = recordWith({{entry::Mode, c.mode},
                                   {entry::ModeSent, c.modeSent},
                                   {entry::RstRcvd, c.rstRcvd},
                                   {entry::RstSent, c.rstSent}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::Mode), c.modeAfter);
    EXPECT_EQ(record.value(entry::RstRcvd), c.rstRcvdAfter);
    EXPECT_EQ(record.value(entry::RstSent), c.rstSentAfter);
    EXPECT_EQ(record.value(entry::ModeSent), c.modeSent);
}

INSTANTIATE_TEST_SUITE_P(Normalise, Reports, testing::ValuesIn(kReportCases),
                         testing_support::rowName);

// --- Single call -----------------------------------------------------------------------------

struct SingleCallCase {
    const char* name;
    const char* call;
    const char* soloCall;
    const char* expected;
};

// An empty SoloCall comes from Call split at each slash. One part is taken as it is; of two, the
// longer (the second on equal lengths); of three, the middle even if shorter; four or more give
// none. So "SV8/QQ7ZZZ" gives "QQ7ZZZ". The result is not cut to any width, and a given SoloCall
// is only upper-cased.
constexpr SingleCallCase kSingleCallCases[] = {
    {"PlainCallIsCopied", "qq7zzz", "", "QQ7ZZZ"},
    {"PrefixIsDropped", "SV8/QQ7ZZZ", "", "QQ7ZZZ"},
    {"SuffixIsDropped", "QQ7ZZZ/MM", "", "QQ7ZZZ"},
    {"EmptyFirstPart", "/QQ7ZZZ", "", "QQ7ZZZ"},
    {"EmptySecondPart", "QQ7ZZZ/", "", "QQ7ZZZ"},
    {"EqualLengthsTakeTheSecond", "QQ1ABC/QQ2XYZ", "", "QQ2XYZ"},
    {"SlashAloneGivesNone", "/", "", ""},
    {"ThreePartsTakeTheMiddle", "SV8/QQ7ZZZ/P", "", "QQ7ZZZ"},
    {"ThreePartsTakeTheMiddleEvenIfShort", "QQ7ZZZ/P/MM", "", "P"},
    {"FourPartsGiveNone", "SV8/QQ7ZZZ/P/M", "", ""},
    {"LongCallIsNotCut", "QQ1ABCDEFGHIJKLMNOPQ", "", "QQ1ABCDEFGHIJKLMNOPQ"},
    {"GivenSingleCallIsOnlyUpperCased", "SV8/QQ7ZZZ", "qq7zzz", "QQ7ZZZ"},
};

class SingleCall : public testing::TestWithParam<SingleCallCase> {};

TEST_P(SingleCall, IsTheLongestPartOfTheCall) {
    const SingleCallCase& c = GetParam();
    QsoRecord record = recordWith({{entry::Call, c.call}, {entry::SoloCall, c.soloCall}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::SoloCall), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Normalise, SingleCall, testing::ValuesIn(kSingleCallCases),
                         testing_support::rowName);

// --- Date and time ---------------------------------------------------------------------------

struct DateTimeCase {
    const char* name;
    const char* date;
    const char* timeOn;
    const char* timeOff;
    // The expected result as a number: 0 when the record passes, otherwise the code the date or
    // time check returns.
    int error;
    const char* dateAfter;
};

// The date must be exactly eight bytes from '0' to '9', or the result is 20; a colon, a slash or a
// high byte fails. The time is TimeOn, or TimeOff when TimeOn is empty; with neither the result is
// 49. Once both pass, QsoDate becomes day, month and the last two year digits, then the first two
// time characters, a colon and the next two, with no calendar check. So "20020530" and "142530"
// give "30/05/02 14:25", and "930" gives "93:0". On an error the date keeps its text.
constexpr DateTimeCase kDateTimeCases[] = {
    {"DateAndStartTime", "20020530", "1425", "", 0, "30/05/02 14:25"},
    {"SecondsAreDropped", "20020530", "142530", "150000", 0, "30/05/02 14:25"},
    {"EndTimeWhenNoStartTime", "20020530", "", "1502", 0, "30/05/02 15:02"},
    {"Midnight", "20020530", "000000", "", 0, "30/05/02 00:00"},
    {"ThreeDigitTimeFallsAsItIs", "20020530", "930", "", 0, "30/05/02 93:0"},
    {"OneDigitTime", "20020530", "9", "", 0, "30/05/02 9:"},
    {"TwoDigitTime", "20020530", "93", "", 0, "30/05/02 93:"},
    {"FiveCharacterTime", "20020530", "14253", "", 0, "30/05/02 14:25"},
    {"NoCalendarCheck", "20021399", "1425", "", 0, "99/13/02 14:25"},
    {"NoTimeIsError49", "20020530", "", "", 49, "20020530"},
    {"DashedDateIsError20", "2002-05-30", "1425", "", 20, "2002-05-30"},
    {"SixDigitDateIsError20", "020530", "1425", "", 20, "020530"},
    {"NineDigitDateIsError20", "200205301", "1425", "", 20, "200205301"},
    {"LetterInDateIsError20", "2002053A", "1425", "", 20, "2002053A"},
    // The neighbours of the digits, and a byte beyond ASCII whose low bits spell one.
    {"ColonInDateIsError20", "2002053:", "1425", "", 20, "2002053:"},
    {"SlashInDateIsError20", "2002/530", "1425", "", 20, "2002/530"},
    {"HighByteInDateIsError20", "2002053\xb3", "1425", "", 20, "2002053\xb3"},
    {"NoDateIsError20", "", "1425", "", 20, ""},
    {"DateIsCheckedBeforeTime", "", "", "", 20, ""},
};

class DateTime : public testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTime, BecomesTheDateTimeColumn) {
    const DateTimeCase& c = GetParam();
    QsoRecord record = recordWith(
        {{entry::QsoDate, c.date}, {entry::TimeOn, c.timeOn}, {entry::TimeOff, c.timeOff}});
    EXPECT_EQ(Controllo_Adif_Import(record), c.error);
    EXPECT_EQ(record.value(entry::QsoDate), c.dateAfter);
}

INSTANTIATE_TEST_SUITE_P(Normalise, DateTime, testing::ValuesIn(kDateTimeCases),
                         testing_support::rowName);

// --- Satellite contacts ----------------------------------------------------------------------

struct SatelliteCase {
    const char* name;
    // Only the exact text "SAT" makes a satellite contact, and the value itself stays unchanged.
    const char* propMode;
    const char* comment;
    // For a satellite, Band becomes the first five characters of the comment, less a slash in
    // fifth place ("RS12/13" gives "RS12"). "R0MIR" becomes "MIR", and an empty comment leaves the
    // band empty; otherwise the band is "144" from the frequency.
    const char* band;
    // The comment after the step: a dash in its third place is dropped ("AO-10" becomes "AO10"); a
    // slash there is not.
    const char* commentAfter;
};

// Every case has the frequency 145.900, which alone gives the band "144".
constexpr SatelliteCase kSatelliteCases[] = {
    {"DashIsDropped", "SAT", "AO-10", "AO10", "AO10"},
    {"MirIsRenamed", "SAT", "R0MIR", "MIR", "MIR"},
    {"LowerCaseMirIsNotRenamed", "SAT", "r0mir", "r0mir", "r0mir"},
    {"BandTakesFiveCharacters", "SAT", "FO20 TNX", "FO20 ", "FO20 TNX"},
    {"FifthCharacterSlashIsDropped", "SAT", "RS-12/13", "RS12", "RS12/13"},
    {"FourthCharacterSlashStays", "SAT", "AO7/", "AO7/", "AO7/"},
    {"OnlyTheThirdCharacterIsLookedAt", "SAT", "AO10-B", "AO10-", "AO10-B"},
    {"EmptyCommentEmptiesBand", "SAT", "", "", ""},
    {"LowerCasePropModeIsNoSatellite", "sat", "AO-10", "144", "AO-10"},
    {"OtherPropModeIsNoSatellite", "TR", "AO-10", "144", "AO-10"},
};

class Satellite : public testing::TestWithParam<SatelliteCase> {};

TEST_P(Satellite, NamesTheSatelliteInTheBand) {
    const SatelliteCase& c = GetParam();
    QsoRecord record = recordWith(
        {{entry::Freq, "145.900"}, {entry::PropMode, c.propMode}, {entry::Comment, c.comment}});
    EXPECT_EQ(Controllo_Adif_Import(record), record_error::None);
    EXPECT_EQ(record.value(entry::Band), c.band);
    EXPECT_EQ(record.value(entry::Comment), c.commentAfter);
    EXPECT_EQ(record.value(entry::PropMode), c.propMode);
}

INSTANTIATE_TEST_SUITE_P(Normalise, Satellite, testing::ValuesIn(kSatelliteCases),
                         testing_support::rowName);

// --- Record errors ---------------------------------------------------------------------------

struct RecordErrorCase {
    const char* name;
    const char* call;
    const char* date;
    const char* timeOn;
    int error;
    // What the steps left: the route and the locator come before the call check, the mode,
    // band and single call before the date check, the date-time column and the satellite last.
    const char* qslVia;
    const char* gridSquare;
    const char* mode;
    const char* band;
    const char* soloCall;
    const char* dateAfter;
    const char* comment;
};

// The good row traces each step. Name gives the route "QQ1AA" and "jn47" the locator "JN47".
// ModeSent gives the mode "CW", and "sv8/qq7zzz" the single call "QQ7ZZZ". 14.074 gives the band
// "14", which the satellite step then replaces with "AO10". The failing rows keep only what came
// before their check.
constexpr RecordErrorCase kRecordErrorCases[] = {
    {"NoCallStopsAfterCaseFoldingAndRoute", "", "20020530", "1425", record_error::NoCall, "QQ1AA",
     "JN47", "", "", "", "20020530", "AO-10"},
    {"BadDateStopsBeforeTheColumn", "sv8/qq7zzz", "2002-05-30", "1425", record_error::BadDate,
     "QQ1AA", "JN47", "CW", "14", "QQ7ZZZ", "2002-05-30", "AO-10"},
    {"NoTimeDropsTheDateText", "sv8/qq7zzz", "20020530", "", record_error::NoTime, "QQ1AA", "JN47",
     "CW", "14", "QQ7ZZZ", "20020530", "AO-10"},
    {"GoodRecordRunsEveryStep", "sv8/qq7zzz", "20020530", "1425", record_error::None, "QQ1AA",
     "JN47", "CW", "AO10", "QQ7ZZZ", "30/05/02 14:25", "AO10"},
};

class RecordError : public testing::TestWithParam<RecordErrorCase> {};

TEST_P(RecordError, KeepsTheStepsBeforeTheCheck) {
    const RecordErrorCase& c = GetParam();
    // Fixed inputs give every step a visible trace, so each row's expected values show which steps
    // ran.
    QsoRecord record = recordWith({{entry::Call, c.call},
                                   {entry::QsoDate, c.date},
                                   {entry::TimeOn, c.timeOn},
                                   {entry::Name, "via qq1aa tnx"},
                                   {entry::GridSquare, "jn47"},
                                   {entry::ModeSent, "CW"},
                                   {entry::Freq, "14.074"},
                                   {entry::PropMode, "SAT"},
                                   {entry::Comment, "AO-10"}});
    EXPECT_EQ(Controllo_Adif_Import(record), c.error);
    EXPECT_EQ(record.value(entry::QslVia), c.qslVia);
    EXPECT_EQ(record.value(entry::GridSquare), c.gridSquare);
    EXPECT_EQ(record.value(entry::Mode), c.mode);
    EXPECT_EQ(record.value(entry::Band), c.band);
    EXPECT_EQ(record.value(entry::SoloCall), c.soloCall);
    EXPECT_EQ(record.value(entry::QsoDate), c.dateAfter);
    EXPECT_EQ(record.value(entry::Comment), c.comment);
}

INSTANTIATE_TEST_SUITE_P(Normalise, RecordError, testing::ValuesIn(kRecordErrorCases),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

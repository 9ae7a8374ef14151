/*
 * Tests the window's fixed design and the small helpers it relies on: where the controls lie,
 * their tab order, and their captions, fonts and colours, all read from form1Design(). It also
 * covers twip-to-pixel rounding, the INFO box text, the upper-casing of typed keys in
 * Windows-1252, and how a path given to the window becomes its app folder and file. Each test
 * calls free functions and compares their results with fixed values. The opened-path tests move
 * the working directory into a temporary folder through InWorkingDirectory, so relative paths
 * resolve there, and it is restored when the test's scope ends.
 */
#include "io/text/code_page.hpp"
#include "record/text.hpp"
#include "row_names.hpp"
#include "run/front_end.hpp"
#include "temp_app_folder.hpp"
#include "window/form1_design.hpp"
#include "window/opened_path.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

#if defined(__GLIBC__)
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

// The comparisons are strict, so two rectangles that only share an edge (a.right() equal to
// b.left) do not count as overlapping.
bool overlap(TwipRect a, TwipRect b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

TEST(Form1Design, EveryControlLiesInsideTheClientAreaAndOverlapsNoOther) {
    const WindowDesign& design = form1Design();
    for (const ControlDesign& control : design.controls) {
        EXPECT_GE(control.twips.left, 0) << control.name;
        EXPECT_GE(control.twips.top, 0) << control.name;
        EXPECT_LE(control.twips.right(), design.clientArea.width) << control.name;
        EXPECT_LE(control.twips.bottom(), design.clientArea.height) << control.name;
        for (const ControlDesign& other : design.controls) {
            // Comparing by address skips the control itself, since any non-empty rectangle
            // overlaps itself. Every other pair is checked in both directions.
            if (&other != &control) {
                EXPECT_FALSE(overlap(control.twips, other.twips))
                    << control.name << " overlaps " << other.name;
            }
        }
    }
}

// 1440 twips make an inch, so at 96 dpi each pixel is 15 twips and every value divides evenly. The
// client area must come out as {180, 90, 444, 157}.
TEST(Form1Design, At96DpiFifteenTwipsAreOnePixel) {
    const WindowDesign& design = form1Design();
    EXPECT_EQ(toPixels(design.clientArea, 96, 96), (PixelRect{180, 90, 444, 157}));
    struct Case {
        std::string_view name;
        PixelRect pixels;
    };
    constexpr Case kCases[] = {
        {"Command1", {9, 6, 151, 27}},  {"Label1", {2, 123, 327, 21}},
        {"Label2", {339, 125, 92, 26}}, {"Label3", {171, 38, 264, 71}},
        {"Command2", {400, 7, 41, 17}}, {"Text1", {8, 60, 149, 23}},
        {"Label4", {9, 44, 123, 15}},   {"Command3", {186, 6, 151, 27}},
    };
    for (const Case& c : kCases) {
        const ControlDesign* control = design.control(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(toPixels(control->twips, 96, 96), c.pixels) << c.name;
    }
    // At 144 dpi a twip rounds to the nearest pixel, halves up.
    EXPECT_EQ(twipsToPixels(2355, 144), 236);
    // At 144 dpi a pixel is 10 twips. 2355 twips give 235.5 and round to 236, 5 twips give 0.5 and
    // round up to 1, and 4 twips give 0.4 and round down to 0.
    EXPECT_EQ(twipsToPixels(5, 144), 1);
    EXPECT_EQ(twipsToPixels(4, 144), 0);
}

// Each control's tabIndex must equal its position in the vector and its name must be unique.
// control(name) must return that very element, so lookup by name and the vector's order agree.
TEST(Form1Design, TabOrderHoldsEveryControlOnceAndStartsOnCommand1) {
    const WindowDesign& design = form1Design();
    std::set<std::string_view> names;
    std::string focusOrder;
    for (std::size_t i = 0; i < design.controls.size(); ++i) {
        const ControlDesign& control = design.controls[i];
        EXPECT_EQ(control.tabIndex, static_cast<int>(i)) << control.name;
        EXPECT_TRUE(names.insert(control.name).second) << control.name;
        EXPECT_EQ(design.control(control.name), &control);
        // Only controls whose takesFocus() is true enter the focus order, which is why no label
        // appears in the expected string.
        if (control.takesFocus()) {
            focusOrder += std::string(control.name) + " ";
        }
    }
    EXPECT_EQ(focusOrder, "Command1 Command2 Text1 Command3 ");
    EXPECT_EQ(design.startFocus().name, "Command1");
    // A name the design does not hold gives a null pointer rather than a default control.
    EXPECT_EQ(design.control("Label5"), nullptr);
}

TEST(Form1Design, CaptionsFontsAndColoursOfTheCounterAndTheNotice) {
    const WindowDesign& design = form1Design();
    EXPECT_EQ(design.fullTitle(),
              "ADIF2TroVak v1.0 for Internet Log " + std::string(design.titleNotice));
    const ControlDesign& counter = *design.control("Label2");
    EXPECT_EQ(counter.caption, "0");
    EXPECT_TRUE(counter.singleBorder);
    EXPECT_TRUE(counter.transparent);
    EXPECT_EQ(counter.alignment, HorizontalAlignment::Centre);
    EXPECT_EQ(counter.colour, TextColour::SystemWindowText);
    const ControlDesign& notice = *design.control("Label3");
    EXPECT_EQ(notice.colour, TextColour::Custom);
    EXPECT_EQ(notice.rgb, (Rgb{255, 0, 0}));
    EXPECT_EQ(notice.alignment, HorizontalAlignment::Centre);
    EXPECT_FALSE(notice.transparent);
    const ControlDesign& command1 = *design.control("Command1");
    EXPECT_EQ(command1.font.family, "MS Sans Serif");
    EXPECT_EQ(command1.font.points, 13.5);
    EXPECT_TRUE(command1.font.bold);
    EXPECT_TRUE(design.control("Command2")->font.windowDefault);
    EXPECT_TRUE(design.control("Text1")->font.windowDefault);
    EXPECT_EQ(design.control("Label4")->font.points, 8.25);
    // Only the export buttons have tooltips.
    for (const ControlDesign& control : design.controls) {
        // Tooltips belong to exactly the two export buttons. No caption may hold '&', which
        // toolkit labels commonly read as an access-key marker.
        const bool exportButton = control.name == "Command1" || control.name == "Command3";
        EXPECT_EQ(control.toolTip.empty(), !exportButton) << control.name;
        EXPECT_EQ(control.caption.find('&'), std::string_view::npos) << control.name;
    }
}

TEST(Form1Design, InfoBoxHasThreeParagraphsUnderItsTitleWithTheWarningIcon) {
    const InfoBoxDesign box = infoBox();
    EXPECT_EQ(box.style, 48u);
    // MB_OK is 0 and MB_ICONWARNING is 0x30, so their union is the 48 checked just above.
    EXPECT_EQ(box.style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(box.title, "Velkaris ADIF_2_TROvak");
    // Paragraphs are separated by "\r\n\r\n". The text between the first and second separators is
    // the middle paragraph.
    const std::size_t first = box.text.find("\r\n\r\n");
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = box.text.find("\r\n\r\n", first + 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(box.text.substr(first + 4, second - first - 4),
              "Fast & Easy plugin ADIF2TROvak for TroVak Freeware");
    // Neither a third separator nor any line break may follow the second one, so the text has
    // exactly three paragraphs and the last is a single line.
    EXPECT_EQ(box.text.find("\r\n\r\n", second + 4), std::string::npos);
    EXPECT_EQ(box.text.find('\n', second + 4), std::string::npos);
}

struct KeyCase {
    const char* name;
    unsigned char typed;
    unsigned char received;
};
// Letters of the code page move to their capitals: ASCII by 32, 0xE0 to 0xFE by 0x20, and 0xFF,
// 0x9A, 0x9C and 0x9E to their capitals elsewhere in the page. Sharp s, micro sign and division
// sign keep their byte, as do capitals, punctuation, control keys and the euro.
constexpr KeyCase kKeyCases[] = {
    {"a_to_A", 'a', 'A'},
    {"z_to_Z", 'z', 'Z'},
    {"capital_stays", 'Q', 'Q'},
    {"dot_stays", '.', '.'},
    {"digit_stays", '7', '7'},
    {"space_stays", ' ', ' '},
    {"backspace_stays", 8, 8},
    {"return_stays", 13, 13},
    {"escape_stays", 27, 27},
    {"brace_after_z_stays", '{', '{'},
    {"backquote_before_a_stays", '`', '`'},
    {"a_diaeresis", 0xE4, 0xC4},
    {"a_grave", 0xE0, 0xC0},
    {"thorn", 0xFE, 0xDE},
    {"y_diaeresis", 0xFF, 0x9F},
    {"s_caron", 0x9A, 0x8A},
    {"oe", 0x9C, 0x8C},
    {"z_caron", 0x9E, 0x8E},
    {"sharp_s_stays", 0xDF, 0xDF},
    {"division_sign_stays", 0xF7, 0xF7},
    {"micro_sign_stays", 0xB5, 0xB5},
    {"capital_a_diaeresis_stays", 0xC4, 0xC4},
    {"euro_stays", 0x80, 0x80},
};

class KeyConversion : public testing::TestWithParam<KeyCase> {};

// Each case is checked both as a byte and as a code point mapped through windows1252CodePoint, so
// the two functions must agree.
TEST_P(KeyConversion, TypedCodeBecomesReceivedCode) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(upperTypedWindows1252(c.typed), c.received);
    EXPECT_EQ(upperTypedCharacter(windows1252CodePoint(c.typed)), windows1252CodePoint(c.received));
}

INSTANTIATE_TEST_SUITE_P(Form1Design, KeyConversion, testing::ValuesIn(kKeyCases),
                         testing_support::rowName);

// A character with no Windows-1252 byte becomes '?'. U+0161 reaches U+0160 through its byte 0x9A,
// which maps to 0x8A.
TEST(Form1Design, KeyConversionOfCharactersOutsideTheCodePageGivesAQuestionMark) {
    EXPECT_EQ(upperTypedCharacter(U'\u0436'), U'?');      // Cyrillic zhe
    EXPECT_EQ(upperTypedCharacter(U'\u0161'), U'\u0160'); // s caron, through 0x9A
    EXPECT_EQ(upperTypedCharacter(U'\t'), U'\t');
}

// Every one of the 256 bytes must map to a byte that the function leaves unchanged. In the ASCII
// half, only 'a' to 'z' may change, by 32.
TEST(Form1Design, KeyConversionIsTheCodePagesUpperCaseOfEveryCode) {
    for (int code = 0; code < 256; ++code) {
        const auto typed = static_cast<unsigned char>(code);
        const unsigned char received = upperTypedWindows1252(typed);
        EXPECT_EQ(upperTypedWindows1252(received), received) << code;
        if (code < 128) {
            EXPECT_EQ(received, code >= 'a' && code <= 'z' ? code - 32 : code) << code;
        }
    }
#if defined(__GLIBC__)
    // Checked against the C library's Unicode upper-casing as a reading of its own.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Without the C.UTF-8 locale the cross-check is skipped, and the properties above have already
    // been checked.
    if (utf8 == static_cast<locale_t>(0)) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    for (int code = 0; code < 256; ++code) {
        const auto typed = static_cast<unsigned char>(code);
        const char32_t upper = static_cast<char32_t>(
            towupper_l(static_cast<wint_t>(windows1252CodePoint(typed)), utf8));
        // When the library's capital has no byte in the code page, as for the micro sign,
        // value_or(typed) expects the typed byte to stay.
        const auto upperByte = windows1252Byte(upper);
        EXPECT_EQ(upperTypedWindows1252(typed), upperByte.value_or(typed)) << code;
    }
    freelocale(utf8);
#endif
}

// A path given to the window (on its command line, or dropped on it). Relative paths are read
// from the working directory, here a temporary folder that holds adif.txt, logs/adif.txt and a
// log in logs named in Cyrillic.
struct OpenedPathCase {
    const char* name;
    const char* path; // UTF-8; below the temporary folder when `absolute`, else relative
    bool absolute;
    const char* appFolder; // UTF-8, below the temporary folder
    const char* file;      // the same; nullptr: none, a folder was opened
};

// A missing file or a path ending in a separator still yields a folder, because the result depends
// only on the spelling and on what exists. The backslash cases run only on Windows, where a
// backslash separates folders.
const OpenedPathCase kOpenedPathCases[] = {
    {"file_by_absolute_path", "logs/adif.txt", true, "logs", "logs/adif.txt"},
    {"file_by_relative_path", "logs/adif.txt", false, "logs", "logs/adif.txt"},
    {"file_in_the_working_directory", "adif.txt", false, "", "adif.txt"},
    {"file_named_beyond_the_code_page", "logs/\xd0\xb6.adi", true, "logs", "logs/\xd0\xb6.adi"},
    // A file that is not there still names its folder; an export then shows the file-name error.
    {"file_that_does_not_exist", "logs/new.adi", false, "logs", "logs/new.adi"},
    {"folder_by_absolute_path", "logs", true, "logs", nullptr},
    {"folder_by_relative_path", "logs", false, "logs", nullptr},
    {"working_directory", ".", false, "", nullptr},
    {"path_ending_in_a_separator", "missing/", false, "missing", nullptr},
#ifdef _WIN32
    {"backslashes_separate_folders", "logs\\adif.txt", false, "logs", "logs/adif.txt"},
    {"path_ending_in_a_backslash", "missing\\", false, "missing", nullptr},
    {"folder_by_absolute_path_with_backslashes", "logs\\", true, "logs", nullptr},
#endif
};

// A path in one spelling, to compare: separators of the system, "." and ".." resolved, none
// at the end.
std::filesystem::path spelled(const std::filesystem::path& path) {
    // lexically_normal resolves "." and ".." and uses the system's separators but keeps a trailing
    // separator as an empty filename, so that is dropped. For example, "a/./b/" becomes "a/b/" and
    // then "a/b".
    const std::filesystem::path normal = path.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// The working directory is `folder` while this lives.
class InWorkingDirectory {
public:
    // The directory in effect beforehand is saved before it is changed, so the destructor can
    // restore it.
    explicit InWorkingDirectory(const std::filesystem::path& folder)
        : m_before(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InWorkingDirectory() { std::filesystem::current_path(m_before); }
    // Copying is deleted, so the earlier directory is restored once, by the one object that saved
    // it.
    InWorkingDirectory(const InWorkingDirectory&) = delete;
    InWorkingDirectory& operator=(const InWorkingDirectory&) = delete;

private:
    std::filesystem::path m_before;
};

class OpenedPathOf : public testing::TestWithParam<OpenedPathCase> {};

TEST_P(OpenedPathOf, GivesTheAppFolderAndTheFileAbsolute) {
    const OpenedPathCase& c = GetParam();
    testing_support::TempAppFolder folder;
    folder.write("adif.txt", "");
    folder.write("logs/adif.txt", "");
    folder.write("logs/\xd0\xb6.adi", "");
    // This must be made before base reads current_path for the relative cases.
    const InWorkingDirectory inFolder(folder.path());
    // The folder as the system spells it as the working directory.
    const std::filesystem::path base = c.absolute ? folder.path() : std::filesystem::current_path();

    // Absolute cases are joined to the temporary folder, and relative ones are passed exactly as
    // typed.
    const OpenedPath opened =
        openedPath(c.absolute ? folder.path() / utf8Path(c.path) : utf8Path(c.path));

    EXPECT_TRUE(opened.appFolder.is_absolute()) << pathUtf8(opened.appFolder);
    EXPECT_EQ(spelled(opened.appFolder), spelled(base / utf8Path(c.appFolder)));
    if (c.file == nullptr) {
        EXPECT_EQ(opened.file, std::nullopt);
    } else {
        ASSERT_NE(opened.file, std::nullopt);
        EXPECT_TRUE(opened.file->is_absolute()) << pathUtf8(*opened.file);
        EXPECT_EQ(spelled(*opened.file), spelled(base / utf8Path(c.file)));
        // The file's parent must equal the app folder in spelling, not just name the same place.
        EXPECT_EQ(opened.file->parent_path(), opened.appFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(Form1Design, OpenedPathOf, testing::ValuesIn(kOpenedPathCases),
                         testing_support::rowName);

#ifdef _WIN32
// The usual way past 260 characters: a device path stays whole, not read as "C:\?\C:\...".
TEST(Form1Design, OpenedDevicePathStaysWhole) {
    testing_support::TempAppFolder folder;
    folder.write("logs/adif.txt", "");
    const std::wstring device = L"\\\\?\\" + (folder.path() / "logs").native();

    const OpenedPath opened = openedPath(device + L"\\adif.txt");

    // The app folder must keep the prefix unchanged rather than have it rebuilt from a
    // drive-relative reading.
    EXPECT_EQ(opened.appFolder.native(), device);
    ASSERT_NE(opened.file, std::nullopt);
    EXPECT_EQ(opened.file->native(), device + L"\\adif.txt");
}
#endif

} // namespace
} // namespace adif2trovak

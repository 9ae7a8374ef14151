#pragma once

// The design of Form1, the program's one window, without any toolkit: every caption, position,
// font, colour, tooltip, the tab order, the maker's texts, the INFO box and the key conversion of
// the file-name box. The Qt window and the native Windows window are both built from it, so the
// two cannot drift apart.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// A rectangle in twips (1/1440 inch), relative to the top left corner of the client area.
struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
};

/// A rectangle in device pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

constexpr int kTwipsPerInch = 1440;

/// A length in twips as pixels at `dotsPerInch`, rounded to the nearest pixel (halves up).
/// Lengths must not be negative.
constexpr int twipsToPixels(int twips, int dotsPerInch) {
    return (twips * dotsPerInch + kTwipsPerInch / 2) / kTwipsPerInch;
}

/// Each of left, top, width and height converted on its own, so that a control keeps its
/// designed size wherever it stands (at 96 dpi 15 twips are one pixel).
constexpr PixelRect toPixels(TwipRect twips, int dpiX, int dpiY) {
    return {twipsToPixels(twips.left, dpiX), twipsToPixels(twips.top, dpiY),
            twipsToPixels(twips.width, dpiX), twipsToPixels(twips.height, dpiY)};
}

enum class ControlKind {
    PushButton, // takes the focus; Space (and Return while it has the focus) clicks it
    Label,      // static text; never takes the focus
    TextBox,    // one-line text box; takes the focus
};

/// The font of a control's caption.
struct FontDesign {
    bool windowDefault = true; // the window's default font, not bold; the fields below unused
    std::string_view family;   // "MS Sans Serif", of the ANSI character set
    double points = 0;         // size in points (1/72 inch)
    bool bold = false;         // never italic nor underlined
};

/// 8-bit red, green and blue.
struct Rgb {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// Where a caption's text colour comes from.
enum class TextColour {
    PlatformDefault,  // the platform's colour for its kind of control
    SystemWindowText, // the system's window-text colour
    Custom,           // ControlDesign::rgb
};

enum class HorizontalAlignment { Left, Centre };

/// One control of the window.
struct ControlDesign {
    std::string_view name; // the control's object name: Command1, Label2, Text1 ...
    ControlKind kind = ControlKind::Label;
    std::string_view caption; // caption or text at start; ASCII
    TwipRect twips;
    FontDesign font;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    bool verticallyCentred = false; // text centred in the height too (else at the top)
    bool singleBorder = false;      // a single-line border around it
    bool transparent = false;       // the window shows through behind the text (else opaque)
    TextColour colour = TextColour::PlatformDefault;
    Rgb rgb;                  // the colour when `colour` is Custom
    std::string_view toolTip; // empty: none
    int tabIndex = 0;         // position in the tab order, from 0

    bool takesFocus() const { return kind != ControlKind::Label; }
};

/// The number of controls of the window.
constexpr std::size_t kControlCount = 8;

/// The window as a whole.
struct WindowDesign {
    std::string_view title;       // "ADIF2TroVak v1.0 for Internet Log"
    std::string_view titleNotice; // the maker's notice behind it, after one space
    TwipRect clientArea;          // its design position on the screen and its size
    std::array<ControlDesign, kControlCount> controls; // in tab order

    /// The whole window title: the title, one space, the maker's notice.
    std::string fullTitle() const;
    /// The control named `name`; nothing when there is none.
    const ControlDesign* control(std::string_view name) const;
    /// The control that has the focus at start: the first one in tab order that takes it.
    const ControlDesign& startFocus() const;
};

/// Form1 as it is designed.
const WindowDesign& form1Design();

/// Replacement families for "MS Sans Serif" where it is not installed, in order of preference:
/// of the same narrow metrics, so the captions fit into their controls.
constexpr std::array<std::string_view, 6> kCaptionFontFallbacks = {
    "Microsoft Sans Serif", "Arial", "Liberation Sans", "Arimo", "Helvetica", "Nimbus Sans"};

/// The INFO box of Command2.
struct InfoBoxDesign {
    std::string text;       // three paragraphs separated by CR LF CR LF; ASCII
    unsigned style = 0;     // MB_OK + MB_ICONWARNING
    std::string_view title; // "Velkaris ADIF_2_TROvak"
};

/// The INFO box as Command2 shows it.
InfoBoxDesign infoBox();

/// The key conversion of the file-name box: the Windows-1252 code of a typed character as the
/// box receives it. Letters of the code page that have an upper-case form in it become that form
/// (a-z to A-Z, and for instance 0xE4 to 0xC4, 0x9A to 0x8A, 0xFF to 0x9F); every other code,
/// among them the control codes below 32 (Backspace, Return), passes unchanged.
unsigned char upperTypedWindows1252(unsigned char code);

/// The key conversion for a typed Unicode character: its Windows-1252 character ('?' when the
/// code page has none), upper-cased as above. Control characters below 32 pass unchanged.
char32_t upperTypedCharacter(char32_t typed);

} // namespace adif2trovak

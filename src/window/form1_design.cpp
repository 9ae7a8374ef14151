#include "window/form1_design.hpp"

#include "io/text/ascii.hpp"
#include "io/text/code_page.hpp"
#include "run/message_style.hpp"

#include <algorithm>

namespace adif2trovak {

namespace {

constexpr std::string_view kCaptionFamily = "MS Sans Serif";

constexpr FontDesign captionFont(double points) {
    return {false, kCaptionFamily, points, true};
}

constexpr FontDesign kWindowDefault{};

// The maker's notice of Label3: it runs over four lines.
constexpr std::string_view kMakerNotice = "adif2trovak 1.0 by QQ9ADF\n"
                                          "ADIF to Trovak Internet Log\n"
                                          "www.example.org/adif2trovak\n"
                                          "qq9adf@example.org";

// A control of the window; the other settings are those of a plain label: opaque, in the
// platform's colours, aligned left at the top.
constexpr ControlDesign control(std::string_view name, ControlKind kind, std::string_view caption,
                                TwipRect twips, FontDesign font, int tabIndex) {
    ControlDesign design;
    design.name = name;
    design.kind = kind;
    design.caption = caption;
    design.twips = twips;
    design.font = font;
    design.tabIndex = tabIndex;
    return design;
}

// A push button: caption centred, with a tooltip or none.
constexpr ControlDesign button(std::string_view name, std::string_view caption, TwipRect twips,
                               FontDesign font, std::string_view toolTip, int tabIndex) {
    ControlDesign design = control(name, ControlKind::PushButton, caption, twips, font, tabIndex);
    design.alignment = HorizontalAlignment::Centre;
    design.verticallyCentred = true;
    design.toolTip = toolTip;
    return design;
}

// The counter label: centred both ways, so the digits stay inside the border whatever the
// font's ascent; the window shows through around them.
constexpr ControlDesign counterLabel() {
    ControlDesign design =
        control("Label2", ControlKind::Label, "0", {5085, 1875, 1380, 390}, captionFont(13.5), 2);
    design.alignment = HorizontalAlignment::Centre;
    design.verticallyCentred = true;
    design.singleBorder = true;
    design.transparent = true;
    design.colour = TextColour::SystemWindowText;
    return design;
}

// The maker's notice in red, centred line by line.
constexpr ControlDesign noticeLabel() {
    ControlDesign design = control("Label3", ControlKind::Label, kMakerNotice,
                                   {2565, 570, 3960, 1065}, captionFont(9.75), 3);
    design.alignment = HorizontalAlignment::Centre;
    design.colour = TextColour::Custom;
    design.rgb = {255, 0, 0};
    return design;
}

constexpr WindowDesign kForm1{
    .title = "ADIF2TroVak v1.0 for Internet Log",
    .titleNotice = "by QQ9ADF - adif2trovak",
    .clientArea = {2700, 1350, 6660, 2355},
    .controls = {{
        button("Command1", "LOG1 as CALL", {135, 90, 2265, 405}, captionFont(13.5),
               "Order by single CALLSIGN like QQ7ZZZ for SV8/QQ7ZZZ", 0),
        control("Label1", ControlKind::Label, "EXPORT TROVakVELK format on www path!",
                {30, 1845, 4905, 315}, captionFont(9.75), 1),
        counterLabel(),
        noticeLabel(),
        button("Command2", "INFO", {6000, 105, 615, 255}, kWindowDefault, {}, 4),
        control("Text1", ControlKind::TextBox, "adif.txt", {120, 900, 2235, 345}, kWindowDefault,
                5),
        // 1845 twips wide: at 1500 the caption wraps in the usual fonts and loses "path:".
        control("Label4", ControlKind::Label, "ADIF FileName in path:", {135, 660, 1845, 225},
                captionFont(8.25), 6),
        button("Command3", "LOG2 as DXC", {2790, 90, 2265, 405}, captionFont(13.5),
               "Order by normal DXC like SV8 for SV8/QQ7ZZZ", 7),
    }},
};

// The letters of Windows-1252 above 127 whose upper-case form is in the code page too and
// does not sit 32 codes below them.
struct UpperPair {
    unsigned char lower;
    unsigned char upper;
};
constexpr UpperPair kUpperOutsideLatin1[] = {
    {0x9A, 0x8A}, // s caron
    {0x9C, 0x8C}, // ligature oe
    {0x9E, 0x8E}, // z caron
    {0xFF, 0x9F}, // y diaeresis
};

} // namespace

std::string WindowDesign::fullTitle() const {
    std::string text(title);
    text += ' ';
    text += titleNotice;
    return text;
}

const ControlDesign* WindowDesign::control(std::string_view name) const {
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [name](const ControlDesign& c) { return c.name == name; });
    return found == controls.end() ? nullptr : &*found;
}

const ControlDesign& WindowDesign::startFocus() const {
    // The controls stand in tab order and at least the buttons take the focus.
    return *std::find_if(controls.begin(), controls.end(),
                         [](const ControlDesign& c) { return c.takesFocus(); });
}

const WindowDesign& form1Design() {
    return kForm1;
}

InfoBoxDesign infoBox() {
    constexpr std::string_view kParagraphBreak = "\r\n\r\n";
    std::string text =
        "adif2trovak 1.0 by QQ9ADF: converts ADIF logs into Trovak Internet Log files";
    text += kParagraphBreak;
    text += "Fast & Easy plugin ADIF2TROvak for TroVak Freeware";
    text += kParagraphBreak;
    text += "Web site: https://www.example.org/adif2trovak - support: qq9adf@example.org";
    return {std::move(text), MB_OK | MB_ICONWARNING, "Velkaris ADIF_2_TROvak"};
}

unsigned char upperTypedWindows1252(unsigned char code) {
    if (code < 0x80) {
        return static_cast<unsigned char>(upperAscii(static_cast<char>(code)));
    }
    // Latin-1 letters a grave to y acute sit 32 above their capitals; the division sign and
    // sharp s have no capital of their own.
    if (code >= 0xE0 && code != 0xF7 && code != 0xFF) {
        return static_cast<unsigned char>(code - 0x20);
    }
    for (const UpperPair pair : kUpperOutsideLatin1) {
        if (pair.lower == code) {
            return pair.upper;
        }
    }
    return code;
}

char32_t upperTypedCharacter(char32_t typed) {
    if (typed < U' ') {
        return typed;
    }
    return windows1252CodePoint(upperTypedWindows1252(windows1252Byte(typed).value_or('?')));
}

} // namespace adif2trovak

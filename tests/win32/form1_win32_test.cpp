// The native Windows window, driven as an operator drives it: run under Wine on a virtual
// display. Message boxes are answered by a recorder, so no test waits for an operator.

#include "record/text.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"
#include "win32/ansi_text.hpp"
#include "win32/form1.hpp"
#include "window/form1_design.hpp"

#include <chrono>
#include <commctrl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <shellapi.h>
#include <shlobj.h>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace adif2trovak {
namespace {

namespace fs = std::filesystem;

// One message box as the window asked for it, with what the counter showed at that moment.
struct ShownBox {
    // What the window passed to show.
    std::wstring text;
    unsigned style = 0;
    std::optional<std::wstring> title;
    // Label2's caption at the moment show ran; stays empty while no counter window is set.
    std::wstring counter;
};

// Records each box instead of displaying it, so show returns at once and a click never blocks on a
// modal loop; tests read shown after the click returns.
class RecordingMessageBoxes final : public Win32MessageBoxes {
public:
    void show(HWND, const std::wstring& text, unsigned style,
              const std::optional<std::wstring>& title) override {
        ShownBox box{text, style, title, {}};
        // counter is null until SetUp sets it, so a box shown before that is recorded with an
        // empty counter.
        if (counter != nullptr) {
            // Captions longer than 63 characters are cut by GetWindowTextW to fit the 64-character
            // buffer.
            wchar_t caption[64] = {};
            GetWindowTextW(counter, caption, 64);
            box.counter = caption;
        }
        shown.push_back(box);
    }

    std::vector<ShownBox> shown;
    HWND counter = nullptr;
};

// Reads at most 511 characters of the window's text; longer text comes back cut.
std::wstring text(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Maps each entry's file name to its bytes, so two maps compare by name whatever order the
// directory yields; an absent folder gives an empty map instead of an exception.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A manifest without its time: two exports of one log compare equal.
        const std::string name = entry.path().filename().string();
        files[name] =
            name == "manifest.json" ? testing_support::withoutUpdateTime(bytes.str()) : bytes.str();
    }
    return files;
}

// Delivers the thread's messages as the program's message loop does, until `done` holds or
// `limit` has passed; false when it never held.
bool pumpUntil(Win32MainWindow& form, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // One deadline for the whole call, not for each round.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is tested before any pumping, so a condition that already holds returns true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message;
        // Each round drains every queued message before sleeping 5 ms, which keeps the loop from
        // spinning.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // preTranslate gets the first look, as in the program's loop; a message it takes is
            // neither translated nor dispatched. WM_QUIT is dropped, so only done or the deadline
            // ends the pump.
            if (message.message != WM_QUIT && !form.preTranslate(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        Sleep(5);
    }
    return true;
}

// Each test gets a fresh temporary app folder holding the sample, and a window over it that is
// shown and brought to the front.
class Win32Form1 : public testing::Test {
protected:
    void SetUp() override {
        // The sample is copied in as adif.txt before the window is built; adif.txt is also the
        // name Text1 shows at start, as ReturnClicksTheFocusedButtonAndNothingInTheBox expects.
        fs::copy_file(ADIF2TROVAK_SAMPLE, m_folder / "adif.txt");
        m_form.emplace(GetModuleHandleW(nullptr), m_folder, m_boxes, false);
        // Label2 is the counter whose caption each recorded box captures.
        m_boxes.counter = m_form->control("Label2");
        ShowWindow(m_form->window(), SW_SHOW);
        SetForegroundWindow(m_form->window());
        // SendInput keys reach only the foreground window, so the keyboard tests need this; the
        // result is ignored, so a window that never comes forward only costs the ten-second limit.
        pumpUntil([&] { return GetForegroundWindow() == m_form->window(); });
    }
    // Destroys the window before the members, the temporary folder among them, go away.
    void TearDown() override { m_form.reset(); }

    HWND control(std::string_view name) const { return m_form->control(name); }
    // SendMessageW is synchronous, so the click handler, including any export and its boxes, has
    // finished when click returns.
    void click(std::string_view name) { SendMessageW(control(name), BM_CLICK, 0, 0); }
    bool pumpUntil(const std::function<bool()>& done) {
        return adif2trovak::pumpUntil(*m_form, done);
    }
    // Delivers what is waiting, such as paints, for a moment.
    void settle() {
        // done never holds, so this always runs the full 200 ms.
        adif2trovak::pumpUntil(
            *m_form, [] { return false; }, std::chrono::milliseconds(200));
    }

    // Declared before m_folder, which is initialised from it; declaration order makes that valid.
    const testing_support::TempAppFolder m_app;
    const fs::path m_folder = m_app.path();
    RecordingMessageBoxes m_boxes;
    std::optional<Win32MainWindow> m_form;
};

TEST_F(Win32Form1, ControlsStandAtTheirDesignRectanglesAt96Dpi) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // GetDpiForWindow is looked up at run time rather than linked, and its absence fails the test.
    const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    ASSERT_NE(getDpiForWindow, nullptr);
    ASSERT_EQ(getDpiForWindow(m_form->window()), 96u);

    RECT client{};
    GetClientRect(m_form->window(), &client);
    // At 96 DPI the client area must be exactly 444 by 157 pixels.
    EXPECT_EQ(client.right, 444);
    EXPECT_EQ(client.bottom, 157);
    for (const ControlDesign& design : form1Design().controls) {
        RECT at{};
        GetWindowRect(control(design.name), &at);
        // Converts the screen rectangle to the form's client coordinates; the RECT is read as two
        // POINTs.
        MapWindowPoints(nullptr, m_form->window(), reinterpret_cast<POINT*>(&at), 2);
        // At 96 DPI toPixels maps the design's twips straight to the pixels compared below.
        const PixelRect expected = toPixels(design.twips, 96, 96);
        EXPECT_EQ((PixelRect{at.left, at.top, at.right - at.left, at.bottom - at.top}), expected)
            << design.name;
        // Every control must also carry a nonzero control ID.
        EXPECT_EQ(GetDlgCtrlID(control(design.name)) != 0, true) << design.name;
    }
}

TEST_F(Win32Form1, TitleCaptionsFontsAndStylesFollowTheDesign) {
    wchar_t className[64] = {};
    GetClassNameW(m_form->window(), className, 64);
    EXPECT_EQ(std::wstring(className), L"adif2trovak.Form1");
    EXPECT_EQ(text(m_form->window()), ansiToWide(form1Design().fullTitle()));
    for (const ControlDesign& design : form1Design().controls) {
        HWND window = control(design.name);
        EXPECT_EQ(text(window), ansiToWide(design.caption)) << design.name;
        LOGFONTW font{};
        // GetObjectW fills the LOGFONT of the font the control reports through WM_GETFONT.
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
                   &font);
        if (!design.font.windowDefault) {
            // "MS Sans Serif" where the system has it at this size, else a replacement.
            bool known = std::wstring(font.lfFaceName) == L"MS Sans Serif";
            for (const std::string_view family : kCaptionFontFallbacks) {
                known = known || std::wstring(font.lfFaceName) == ansiToWide(family);
            }
            EXPECT_TRUE(known) << design.name << ": " << wideToAnsi(font.lfFaceName);
            // A negative lfHeight is a character height in pixels: at 12 points, 12*96/72 = 16, so
            // -16 is expected; the +0.5 rounds before the cast truncates.
            EXPECT_EQ(font.lfHeight, -static_cast<LONG>(design.font.points * 96 / 72 + 0.5))
                << design.name;
            EXPECT_EQ(font.lfWeight, FW_BOLD) << design.name;
            EXPECT_EQ(font.lfCharSet, ANSI_CHARSET) << design.name;
        } else {
            EXPECT_EQ(font.lfWeight, FW_NORMAL) << design.name;
        }
        EXPECT_FALSE(font.lfItalic || font.lfUnderline) << design.name;
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        if (design.kind == ControlKind::PushButton) {
            // No button is the window's default button.
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << design.name;
        }
        if (design.kind == ControlKind::Label) {
            EXPECT_EQ(style & SS_TYPEMASK,
                      design.alignment == HorizontalAlignment::Centre ? SS_CENTER : SS_LEFT)
                << design.name;
            EXPECT_EQ((style & WS_BORDER) != 0, design.singleBorder) << design.name;
            // With SS_NOPREFIX an ampersand in a caption shows as itself instead of underlining
            // the next letter.
            EXPECT_NE(style & SS_NOPREFIX, 0) << design.name;
            // Each line of the caption fits the label's width, so nothing wraps away.
            HDC dc = GetDC(window);
            const HGDIOBJ before =
                SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
            RECT inside{};
            GetClientRect(window, &inside);
            // The caption is split at '\n', and each line's width in that font must not exceed the
            // label's client width.
            std::wistringstream lines(ansiToWide(design.caption));
            for (std::wstring line; std::getline(lines, line);) {
                SIZE size{};
                GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
                EXPECT_LE(size.cx, inside.right) << design.name << ": " << wideToAnsi(line);
            }
            SelectObject(dc, before);
            ReleaseDC(window, dc);
        }
    }
}

TEST_F(Win32Form1, NoticeIsRedAndTheCounterInWindowTextOverTheWindow) {
    // Sends WM_CTLCOLORSTATIC straight to the form with a memory DC, so the colours the form sets
    // can be read back without painting anything.
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(m_form->window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control("Label3")));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    SendMessageW(m_form->window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control("Label2")));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    // The background mode is checked only after Label2's message, the last one sent.
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    DeleteDC(dc);
}

TEST_F(Win32Form1, OnlyTheExportButtonsHaveTooltips) {
    HWND tips = nullptr;
    // The tooltip control is found among the thread's top-level windows by its class; the callback
    // stops at the first match.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0) {
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tips));
    ASSERT_NE(tips, nullptr);
    // Exactly two tools are registered.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    for (const ControlDesign& design : form1Design().controls) {
        wchar_t buffer[128] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_form->window();
        tool.uId = reinterpret_cast<UINT_PTR>(control(design.name));
        tool.lpszText = buffer;
        // For a control without a tool the buffer stays empty, so its design toolTip must be empty
        // too; wParam gives the buffer size of 128 characters.
        SendMessageW(tips, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(std::wstring(buffer), ansiToWide(design.toolTip)) << design.name;
    }
}

TEST_F(Win32Form1, FocusStartsOnCommand1AndTabWalksTheButtonsAndTheBox) {
    // Command1 must hold the focus at start, within ten seconds.
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Command1"); }));
    std::vector<std::string_view> order;
    HWND at = control("Command1");
    // Four steps from Command1 must visit Command2, Text1 and Command3 and then come back to
    // Command1.
    for (int i = 0; i < 4; ++i) {
        at = GetNextDlgTabItem(m_form->window(), at, FALSE);
        for (const ControlDesign& design : form1Design().controls) {
            if (control(design.name) == at) {
                order.push_back(design.name);
            }
        }
    }
    EXPECT_EQ(order, (std::vector<std::string_view>{"Command2", "Text1", "Command3", "Command1"}));
}

// name becomes the test's suffix; each character of typed is sent to Text1, and shown is the text
// Text1 must then hold.
struct TypedCase {
    const char* name;
    std::wstring typed;
    std::wstring shown;
};

class TypedCharacters : public Win32Form1, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedCharacters, ReachTheBoxUpperCased) {
    // The expected results assume the characters of the Western ANSI code page.
    ASSERT_EQ(GetACP(), 1252u) << "the tests expect the Western code page";
    HWND box = control("Text1");
    SetWindowTextW(box, L"");
    for (const wchar_t c : GetParam().typed) {
        // Each character goes straight to the box as WM_CHAR with repeat count 1, which bypasses
        // the keyboard and preTranslate.
        SendMessageW(box, WM_CHAR, c, 1);
    }
    EXPECT_EQ(text(box), GetParam().shown);
}

const TypedCase kTypedCases[] = {
    {"file_name", L"adif.txt", L"ADIF.TXT"},
    {"latin_letters_above_127", L"\u00e4\u00e9\u00fe", L"\u00c4\u00c9\u00de"},
    {"letters_whose_capital_lies_below_160", L"\u0161\u0153\u017e\u00ff",
     L"\u0160\u0152\u017d\u0178"},
    {"no_capital_in_the_code_page", L"\u00df\u00b5\u00f7", L"\u00df\u00b5\u00f7"},
    {"outside_the_code_page", L"\u0436\U0001F600", L"??"},
    {"backspace_deletes", L"ab\b", L"A"},
};
INSTANTIATE_TEST_SUITE_P(Win32Form1, TypedCharacters, testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Win32KeyConversion, AgreesWithTheWindowsTableForEveryCodeOfTheCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    // Codes below 32 are skipped; each byte from 32 to 255 becomes the wide character the code
    // page maps it to.
    for (int code = 32; code < 256; ++code) {
        const char byte = static_cast<char>(code);
        wchar_t typed = 0;
        MultiByteToWideChar(CP_ACP, 0, &byte, 1, &typed, 1);
        // The upper-cased wide character must convert back to exactly one byte, equal to
        // upperTypedWindows1252 of the starting code.
        const std::string received = wideToAnsi(std::wstring(1, upperTypedAnsi(typed)));
        ASSERT_EQ(received.size(), 1u) << code;
        EXPECT_EQ(static_cast<unsigned char>(received[0]),
                  upperTypedWindows1252(static_cast<unsigned char>(code)))
            << code;
    }
}

// One click gives exactly one box: the info text, an OK button with the warning icon, and the
// program's title.
TEST_F(Win32Form1, Command2ShowsTheInfoBox) {
    click("Command2");
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    const InfoBoxDesign info = infoBox();
    EXPECT_EQ(m_boxes.shown[0].text, ansiToWide(info.text));
    EXPECT_EQ(m_boxes.shown[0].style, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(m_boxes.shown[0].title, std::optional<std::wstring>(L"Velkaris ADIF_2_TROvak"));
}

// A name with no file behind it gives one box with style 0 and no title, and no www folder is
// made.
TEST_F(Win32Form1, AMissingFileIsReportedWithoutTitle) {
    SetWindowTextW(control("Text1"), L"nothere.adi");
    click("Command1");
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, L"ADIF FILE NAME ERROR");
    EXPECT_EQ(m_boxes.shown[0].style, 0u);
    EXPECT_EQ(m_boxes.shown[0].title, std::nullopt);
    EXPECT_FALSE(fs::exists(m_folder / "www"));
}

// The same export through the core alone, for comparison.
std::map<std::string, std::string> coreExport(const fs::path& folder, Layout layout) {
    testing_support::RecordingFrontEnd quiet;
    Exporter exporter(folder, quiet);
    exporter.exportCommand(layout);
    return filesIn(outputFolder(folder, layout));
}

// The bucket files that the Linux program wrote from the sample, where the test command made
// them (ADIF2TROVAK_LINUX_REFERENCE: a folder holding www/log1 and www/log2); else the core's
// own export of the sample.
std::map<std::string, std::string> reference(Layout layout) {
    // The folder named by the variable is used only when it holds this layout's output; otherwise
    // a fresh folder with the sample is exported by the core.
    const char* linuxFolder = std::getenv("ADIF2TROVAK_LINUX_REFERENCE");
    if (linuxFolder != nullptr && fs::exists(outputFolder(linuxFolder, layout))) {
        return filesIn(outputFolder(linuxFolder, layout));
    }
    const testing_support::TempAppFolder folder;
    fs::copy_file(ADIF2TROVAK_SAMPLE, folder.path() / "adif.txt");
    return coreExport(folder.path(), layout);
}

// The last box must be the end box; its counter, captured when it was shown, already reads " 36",
// and the label still reads " 36" afterwards.
TEST_F(Win32Form1, Command1ExportsTheSampleAndCountsOnTheLabel) {
    click("Command1");

    ASSERT_FALSE(m_boxes.shown.empty());
    const ShownBox& end = m_boxes.shown.back();
    EXPECT_EQ(end.text, L"END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] "
                        L"with your data");
    EXPECT_EQ(end.style, static_cast<unsigned>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(end.title, std::optional<std::wstring>(L"TROvak"));
    EXPECT_EQ(end.counter, L" 36");
    EXPECT_EQ(text(control("Label2")), L" 36");

    const auto written = filesIn(m_folder / "www" / "log1");
    EXPECT_FALSE(written.empty());
    // filesIn strips the manifest's time, so this export and the reference compare equal.
    EXPECT_EQ(written, reference(Layout::Log1));
}

// Drops `file` on the window as the shell does.
void dropFile(HWND window, const fs::path& file) {
    const std::wstring name = file.wstring();
    // Header plus the name plus two terminators: GHND zero-fills the block, so one zero ends the
    // name and one ends the list; a 10-character name takes sizeof(DROPFILES) + 24 bytes.
    const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the start of the block to the first name, which follows the header
    // directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(name.begin(), name.end(), reinterpret_cast<wchar_t*>(drop + 1));
    GlobalUnlock(memory);
    // Sent synchronously, so the drop has been handled when dropFile returns.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

// A drop moves the app folder to the dropped file's folder, and the LOG2 export then writes there
// and nowhere under the original folder.
TEST_F(Win32Form1, ADroppedFileBecomesTheAppFolderAndTheTypedName) {
    const testing_support::TempAppFolder dropped;
    const fs::path& elsewhere = dropped.path();
    fs::copy_file(ADIF2TROVAK_SAMPLE, elsewhere / "Log of May.adi");
    dropFile(m_form->window(), elsewhere / "Log of May.adi");
    EXPECT_EQ(m_form->appFolder(), elsewhere);
    EXPECT_EQ(text(control("Text1")), L"Log of May.adi"); // as it is, not upper-cased
    click("Command3");
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.shown.back().title, std::optional<std::wstring>(L"TROvak"));
    EXPECT_EQ(filesIn(elsewhere / "www" / "log2"), reference(Layout::Log2));
    EXPECT_FALSE(fs::exists(m_folder / "www"));
}

// A name with characters outside the code page is opened by its path; Text1 shows the name
// unchanged, and the export goes to that file's folder.
TEST_F(Win32Form1, AFileNameOutsideTheCodePageOpensByItsPath) {
    const testing_support::TempAppFolder cyrillic;
    const fs::path& elsewhere = cyrillic.path();
    const fs::path file = elsewhere / L"\u0436\u0443\u0440\u043d\u0430\u043b.adi";
    // With TRUE, CopyFileW fails if the file already exists.
    ASSERT_TRUE(CopyFileW(fs::path(ADIF2TROVAK_SAMPLE).c_str(), file.c_str(), TRUE));
    m_form->openFile(file);
    EXPECT_EQ(text(control("Text1")), file.filename().wstring());
    click("Command1");
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.shown.back().title, std::optional<std::wstring>(L"TROvak"));
    EXPECT_EQ(filesIn(elsewhere / "www" / "log1"), reference(Layout::Log1));
}

// Keys as the keyboard sends them, to the window that has the focus.
void press(WORD key, bool control = false) {
    // Control down, key down, key up, control up, in one SendInput call, so the modifier wraps the
    // key; input goes to whichever window has the focus.
    std::vector<INPUT> inputs;
    const auto add = [&](WORD vk, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    if (control) {
        add(VK_CONTROL, 0);
    }
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (control) {
        add(VK_CONTROL, KEYEVENTF_KEYUP);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void typeText(std::wstring_view typed) {
    for (const wchar_t c : typed) {
        // The low byte of VkKeyScanW is the virtual key; the shift state in the high byte is
        // dropped, so each character is pressed without modifiers.
        press(LOBYTE(VkKeyScanW(c)));
    }
}

TEST_F(Win32Form1, KeysAloneExportBothLayouts) {
    // SendInput is asynchronous, so each step below waits on pumpUntil for its effect before the
    // next key.
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Command1"); }));
    // Space on the start focus: the LOG1 export of "adif.txt".
    press(VK_SPACE);
    ASSERT_TRUE(pumpUntil([&] { return !m_boxes.shown.empty(); }));
    EXPECT_EQ(m_boxes.shown.back().title, std::optional<std::wstring>(L"TROvak"));

    // Tab, Tab, select all, type the name, Tab, Space: the LOG2 export.
    press(VK_TAB);
    press(VK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Text1"); }));
    press('A', true);
    typeText(L"adif.txt");
    // Ctrl+A selects the text already there, so typing replaces it; the box shows the typed name
    // upper-cased.
    ASSERT_TRUE(pumpUntil([&] { return text(control("Text1")) == L"ADIF.TXT"; }))
        << "Text1 shows " << wideToAnsi(text(control("Text1")));
    press(VK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Command3"); }));
    press(VK_SPACE);
    // The LOG1 export's end box is already recorded, so the LOG2 export must add a second box.
    ASSERT_TRUE(pumpUntil([&] { return m_boxes.shown.size() >= 2; }));
    EXPECT_EQ(m_boxes.shown.back().title, std::optional<std::wstring>(L"TROvak"));

    EXPECT_EQ(filesIn(m_folder / "www" / "log1"), reference(Layout::Log1));
    EXPECT_EQ(filesIn(m_folder / "www" / "log2"), reference(Layout::Log2));
}

// Return on a focused button clicks it, while Return and Escape in Text1 change nothing: the text
// stays, no box is added, and the window stays visible.
TEST_F(Win32Form1, ReturnClicksTheFocusedButtonAndNothingInTheBox) {
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Command1"); }));
    press(VK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Command2"); }));
    press(VK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return !m_boxes.shown.empty(); }));
    EXPECT_EQ(m_boxes.shown[0].title, std::optional<std::wstring>(L"Velkaris ADIF_2_TROvak"));
    press(VK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == control("Text1"); }));
    press(VK_RETURN);
    press(VK_ESCAPE);
    // No condition marks when Return and Escape have been handled, so a fixed 200 ms of pumping
    // delivers them first.
    settle();
    EXPECT_EQ(text(control("Text1")), L"adif.txt");
    EXPECT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_TRUE(IsWindowVisible(m_form->window()));
}

} // namespace
} // namespace adif2trovak

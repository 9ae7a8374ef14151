#include "win32/form1.hpp"

#include "io/platform/stop_signals.hpp"
#include "win32/ansi_text.hpp"
#include "window/caption_fit.hpp"

#include <algorithm>
#include <cmath>
#include <commctrl.h>
#include <limits>
#include <shellapi.h>
#include <system_error>
#include <vector>

namespace adif2trovak {

namespace {

constexpr wchar_t kClassName[] = L"adif2trovak.Form1";
// Control ids stay clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 101;
// A window of fixed size: title bar, system menu and minimise button.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_ACCEPTFILES;
constexpr UINT_PTR kText1Subclass = 1;

// Functions of newer Windows versions, looked up so that the program still starts on older
// ones (where the manifest makes it aware of the system DPI only).
template <typename Function> Function user32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow != nullptr ? getDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : systemDpi();
}

// The outer size of the window whose client area is `client` pixels at `dpi`.
SIZE windowSizeFor(SIZE client, UINT dpi) {
    RECT rect{0, 0, client.cx, client.cy};
    using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjust = user32Function<AdjustFunction>("AdjustWindowRectExForDpi");
    if (adjust != nullptr) {
        adjust(&rect, kWindowStyle, FALSE, kWindowExStyle, dpi);
    } else {
        AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// The window's default font: the system's message font at `dpi`, not bold.
LOGFONTW messageFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    const auto forDpi = user32Function<ForDpiFunction>("SystemParametersInfoForDpi");
    if (forDpi != nullptr) {
        forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    } else {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi());
    }
    metrics.lfMessageFont.lfWeight = FW_NORMAL;
    return metrics.lfMessageFont;
}

// True when the system gave `font` the face asked for, rather than a substitute, at the
// character height asked for (`pixels`, within a pixel): a bitmap face such as "MS Sans Serif"
// has only a few sizes, and a size it lacks would not fit the captions at this DPI.
bool hasFace(HFONT font, const std::wstring& face, int pixels) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, name);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    const int height = metrics.tmHeight - metrics.tmInternalLeading;
    return lstrcmpiW(name, face.c_str()) == 0 && height >= pixels - 1 && height <= pixels + 1;
}

int captionPixels(const FontDesign& design, UINT dpi) {
    return static_cast<int>(std::lround(design.points * dpi / 72.0));
}

HFONT captionFont(const FontDesign& design, UINT dpi, const std::wstring& face) {
    return CreateFontW(-captionPixels(design, dpi), 0, 0, 0, design.bold ? FW_BOLD : FW_NORMAL,
                       FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, face.c_str());
}

// The width in pixels of the widest line of `caption` in `font`.
int widestLine(HFONT font, const std::wstring& caption) {
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    int widest = 0;
    std::size_t start = 0;
    while (start <= caption.size()) {
        std::size_t end = caption.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = caption.size();
        }
        SIZE size{};
        GetTextExtentPoint32W(screen, caption.data() + start, static_cast<int>(end - start), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
        start = end + 1;
    }
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    return widest;
}

// A label's caption that would wrap and lose its last words in the font at hand (one wider
// than the designed one) is narrowed, in the same face and height, until each line fits.
HFONT narrowedToFit(HFONT font, const std::wstring& caption, int availablePixels) {
    const int needed = widestLine(font, caption);
    if (needed <= availablePixels || needed == 0) {
        return font;
    }
    LOGFONTW logFont{};
    GetObjectW(font, sizeof logFont, &logFont);
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    // The same face and height with characters `percent` of their average width wide.
    const auto narrowed = [&](int percent) {
        logFont.lfWidth = std::max(1, static_cast<int>(metrics.tmAveCharWidth * percent / 100));
        return CreateFontIndirectW(&logFont);
    };
    const std::optional<int> percent = captionStretch(needed, availablePixels, [&](int tried) {
        HFONT narrower = narrowed(tried);
        const int width = widestLine(narrower, caption);
        DeleteObject(narrower);
        return width;
    });
    if (!percent) {
        return font;
    }
    DeleteObject(font);
    return narrowed(*percent);
}

std::wstring wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

DWORD controlStyle(const ControlDesign& design) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    switch (design.kind) {
    case ControlKind::PushButton:
        return style | WS_TABSTOP | BS_PUSHBUTTON;
    case ControlKind::TextBox:
        return style | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    case ControlKind::Label:
        break;
    }
    // Captions are shown as written: no access-key marker.
    style |= SS_NOPREFIX;
    style |= design.alignment == HorizontalAlignment::Centre ? SS_CENTER : SS_LEFT;
    if (design.verticallyCentred) {
        style |= SS_CENTERIMAGE;
    }
    if (design.singleBorder) {
        style |= WS_BORDER;
    }
    return style;
}

const wchar_t* controlClass(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton:
        return WC_BUTTONW;
    case ControlKind::TextBox:
        return WC_EDITW;
    case ControlKind::Label:
        break;
    }
    return WC_STATICW;
}

// The text of a control as the screen holds it.
std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

Win32MainWindow::Win32MainWindow(HINSTANCE instance, std::filesystem::path appFolder,
                                 Win32MessageBoxes& messageBoxes, bool endsProgram,
                                 FileSystem& fileSystem)
    : m_instance(instance), m_messageBoxes(messageBoxes), m_endsProgram(endsProgram),
      m_controller(std::move(appFolder), static_cast<Form1View&>(*this), fileSystem),
      m_design(form1Design()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32MainWindow::windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass); // fails harmlessly when a former window registered it

    // The design position on the screen, at the DPI of the screen.
    const UINT dpi = systemDpi();
    const PixelRect at =
        toPixels(m_design.clientArea, static_cast<int>(dpi), static_cast<int>(dpi));
    CreateWindowExW(kWindowExStyle, kClassName, ansiToWide(m_design.fullTitle()).c_str(),
                    kWindowStyle, at.left, at.top, at.width, at.height, nullptr, nullptr, instance,
                    this);
    if (m_window == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot create the window");
    }
    createControls();
    layOut(dpiOf(m_window));
    m_lastFocus = control(m_design.startFocus().name);
    SetFocus(m_lastFocus);
}

Win32MainWindow::~Win32MainWindow() {
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
    for (HFONT font : m_fonts) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
}

HWND Win32MainWindow::control(std::string_view name) const {
    for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
        if (m_design.controls[i].name == name) {
            return m_controls[i];
        }
    }
    return nullptr;
}

void Win32MainWindow::createControls() {
    // Created in tab order, which is the order in which Tab moves the focus.
    for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
        const ControlDesign& design = m_design.controls[i];
        const DWORD exStyle = design.kind == ControlKind::TextBox ? WS_EX_CLIENTEDGE : 0;
        m_controls[i] = CreateWindowExW(
            exStyle, controlClass(design.kind), ansiToWide(design.caption).c_str(),
            controlStyle(design), 0, 0, 0, 0, m_window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
            m_instance, nullptr);
    }
    SetWindowSubclass(control("Text1"), &Win32MainWindow::text1Proc, kText1Subclass,
                      reinterpret_cast<DWORD_PTR>(this));

    m_toolTips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, m_instance, nullptr);
    for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
        if (m_design.controls[i].toolTip.empty()) {
            continue;
        }
        std::wstring text = wide(m_design.controls[i].toolTip);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(m_controls[i]);
        tool.lpszText = text.data();
        SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

HFONT Win32MainWindow::makeFont(const FontDesign& font, UINT dpi, const std::wstring& caption,
                                int availablePixels) const {
    if (font.windowDefault) {
        const LOGFONTW logFont = messageFont(dpi);
        return CreateFontIndirectW(&logFont);
    }
    // The first face that the system has at this size and in which the caption fits (narrowed
    // where needed), in the order of the caption families: the scalable "Microsoft Sans Serif"
    // stands first among the replacements. A face of fixed sizes cannot be narrowed. When none
    // fits, the first face at hand; when none is at hand, the system's pick for the first.
    const int pixels = captionPixels(font, dpi);
    const auto fitted = [&](std::string_view family) {
        return narrowedToFit(captionFont(font, dpi, wide(family)), caption, availablePixels);
    };
    const std::vector<std::string_view> families = captionFontFamilies(font);
    const std::optional<std::string_view> face = captionFace(
        families,
        [&](std::string_view family) {
            HFONT made = captionFont(font, dpi, wide(family));
            const bool atHand = hasFace(made, wide(family), pixels);
            DeleteObject(made);
            return atHand;
        },
        [&](std::string_view family) {
            HFONT made = fitted(family);
            const bool fits = widestLine(made, caption) <= availablePixels;
            DeleteObject(made);
            return fits;
        });
    return face ? fitted(*face) : captionFont(font, dpi, wide(font.family));
}

void Win32MainWindow::layOut(UINT dpi) {
    const int scale = static_cast<int>(dpi);
    const PixelRect client = toPixels(m_design.clientArea, scale, scale);
    const SIZE outer = windowSizeFor({client.width, client.height}, dpi);
    SetWindowPos(m_window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
        const ControlDesign& design = m_design.controls[i];
        const PixelRect at = toPixels(design.twips, scale, scale);
        MoveWindow(m_controls[i], at.left, at.top, at.width, at.height, FALSE);
        // A label's caption must fit its width; a button's caption is centred and may not wrap.
        RECT inside{};
        GetClientRect(m_controls[i], &inside);
        const int available = design.kind == ControlKind::Label
                                  ? static_cast<int>(inside.right - inside.left)
                                  : std::numeric_limits<int>::max();
        HFONT font = makeFont(design.font, dpi, ansiToWide(design.caption), available);
        SendMessageW(m_controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (m_fonts[i] != nullptr) {
            DeleteObject(m_fonts[i]);
        }
        m_fonts[i] = font;
    }
    InvalidateRect(m_window, nullptr, TRUE);
}

LRESULT Win32MainWindow::colourStatic(HDC dc, HWND label) {
    for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
        if (m_controls[i] != label) {
            continue;
        }
        const ControlDesign& design = m_design.controls[i];
        if (design.colour == TextColour::PlatformDefault && !design.transparent) {
            break;
        }
        SetTextColor(dc, design.colour == TextColour::Custom
                             ? RGB(design.rgb.red, design.rgb.green, design.rgb.blue)
                             : GetSysColor(design.colour == TextColour::SystemWindowText
                                               ? COLOR_WINDOWTEXT
                                               : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        if (design.transparent) {
            SetBkMode(dc, TRANSPARENT);
        }
        // The label is filled with the window's own background, so it shows through, and a
        // shorter caption leaves nothing of the former one behind.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(m_window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(label));
}

bool Win32MainWindow::preTranslate(MSG& message) {
    return m_window != nullptr && IsDialogMessageW(m_window, &message) != FALSE;
}

LRESULT CALLBACK Win32MainWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT CALLBACK Win32MainWindow::text1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR) {
    if (message == WM_CHAR) {
        // The key conversion: the box receives the typed character upper-cased.
        const wchar_t received = upperTypedAnsi(static_cast<wchar_t>(wParam));
        if (received == 0) {
            return 0;
        }
        return DefSubclassProc(window, message, received, lParam);
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &Win32MainWindow::text1Proc, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT Win32MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        return colourStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DROPFILES: {
        // One file opens; several at once, or a drop while an export runs, are refused.
        const auto drop = reinterpret_cast<HDROP>(wParam);
        std::wstring file;
        if (m_controller.takesDropOf(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0))) {
            const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
            file.resize(length + 1);
            file.resize(DragQueryFileW(drop, 0, file.data(), length + 1));
        }
        DragFinish(drop);
        if (!file.empty()) {
            m_controller.openFile(file);
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: the same physical size there.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        layOut(HIWORD(wParam));
        return 0;
    }
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the same control.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(m_window, focus)) {
                m_lastFocus = focus;
            }
        } else if (m_lastFocus != nullptr) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case WM_SETFOCUS:
        if (m_lastFocus != nullptr) {
            SetFocus(m_lastFocus);
        }
        return 0;
    case WM_DESTROY:
        if (m_endsProgram) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_NCDESTROY: {
        HWND window = m_window;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        m_controls.fill(nullptr);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void Win32MainWindow::onCommand(int id, int code, HWND from) {
    if (id == IDOK) {
        // Return: there is no default button, so it clicks the button that has the focus.
        HWND focus = GetFocus();
        for (std::size_t i = 0; i < m_design.controls.size(); ++i) {
            if (m_controls[i] == focus && m_design.controls[i].kind == ControlKind::PushButton) {
                SendMessageW(focus, BM_CLICK, 0, 0);
            }
        }
        return;
    }
    if (code != BN_CLICKED || from == nullptr) {
        return;
    }
    if (from == control("Command1")) {
        exportClick(Layout::Log1);
    } else if (from == control("Command3")) {
        exportClick(Layout::Log2);
    } else if (from == control("Command2")) {
        m_controller.infoClick();
    }
}

std::string Win32MainWindow::fileNameText() {
    return wideToAnsi(windowText(control("Text1")));
}

void Win32MainWindow::exportClick(Layout layout) {
    // While the export runs, a stop request waits for it to stop where its files are whole.
    const StopSignals stopSignals;
    m_controller.exportClick(layout, stopSignals.token());
}

void Win32MainWindow::showFileName(const std::filesystem::path& name) {
    SetWindowTextW(control("Text1"), name.wstring().c_str());
}

bool Win32MainWindow::showsFileName(const std::filesystem::path& name) {
    return windowText(control("Text1")) == name.wstring();
}

void Win32MainWindow::setCounterCaption(std::string_view caption) {
    SetWindowTextW(control("Label2"), ansiToWide(caption).c_str());
}

void Win32MainWindow::showMessage(std::string_view text, unsigned style,
                                  std::optional<std::string_view> title) {
    std::optional<std::wstring> shownTitle;
    if (title) {
        shownTitle = ansiToWide(*title);
    }
    m_messageBoxes.show(m_window, ansiToWide(text), style, shownTitle);
}

} // namespace adif2trovak

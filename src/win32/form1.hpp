#pragma once

// Form1 as a native Windows window: the file-name box, the two export buttons, the INFO button
// and the counter label, laid out from the window's design at the monitor's DPI. It draws them
// and hands their events to the window's behaviour.

#include "io/platform/file_system.hpp"
#include "run/front_end.hpp"
#include "win32/message_boxes.hpp"
#include "window/form1_controller.hpp"
#include "window/form1_design.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <windows.h>

namespace adif2trovak {

/// The main window on the Win32 API, of the window class "adif2trovak.Form1". Command1 and
/// Command3 run an export of the file named in Text1 (LOG1 and LOG2 layout) synchronously inside
/// their click; Command2 shows the INFO box; each character typed into Text1 is upper-cased.
/// Runs its messages on the thread that creates it; the message loop must pass them through
/// `preTranslate` so that Tab, Space and Return work as in a dialog.
class Win32MainWindow final : private Form1View {
public:
    /// `appFolder` holds the ADIF file and receives www\log1 and www\log2; every message box goes
    /// through `messageBoxes`, which must outlive the window. When `endsProgram` is set, closing
    /// the window ends the thread's message loop (WM_QUIT).
    Win32MainWindow(HINSTANCE instance, std::filesystem::path appFolder,
                    Win32MessageBoxes& messageBoxes, bool endsProgram = true,
                    FileSystem& fileSystem = realFileSystem());
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    HWND window() const { return m_window; }
    /// The control named in the window's design (Command1, Text1, Label2 ...); null for others.
    HWND control(std::string_view name) const;
    /// The folder that exports read from and write below.
    const std::filesystem::path& appFolder() const { return m_controller.appFolder(); }

    /// Opens a log from anywhere as Form1Controller::openFile does; names outside the ANSI code
    /// page open too.
    void openFile(const std::filesystem::path& file) { m_controller.openFile(file); }

    /// Handles the dialog keys of the window (Tab, Space, Return, Escape); true when `message`
    /// was handled and must not be dispatched again.
    bool preTranslate(MSG& message);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK text1Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void layOut(UINT dpi);
    HFONT makeFont(const FontDesign& font, UINT dpi, const std::wstring& caption,
                   int availablePixels) const;
    LRESULT colourStatic(HDC dc, HWND control);
    void onCommand(int id, int code, HWND from);
    // The click of Command1 or Command3: the export, with the stop signals (Ctrl-C, the
    // console's closing, a logoff) held meanwhile.
    void exportClick(Layout layout);

    // Text1, whose text the exports read in the ANSI code page.
    std::string fileNameText() override;
    void showFileName(const std::filesystem::path& name) override;
    bool showsFileName(const std::filesystem::path& name) override;
    // Label2: the run holds the thread, so only a repaint now shows its progress.
    void setCounterCaption(std::string_view caption) override;
    void repaintCounter() override { UpdateWindow(control("Label2")); }
    // Message boxes, over this window.
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;

    HINSTANCE m_instance;
    Win32MessageBoxes& m_messageBoxes;
    bool m_endsProgram;
    Form1Controller m_controller;
    const WindowDesign& m_design;

    HWND m_window = nullptr;
    std::array<HWND, kControlCount> m_controls{}; // Command1, Label1, ... in tab order
    HWND m_toolTips = nullptr;
    std::array<HFONT, kControlCount> m_fonts{}; // fonts made for the controls at this DPI
    HWND m_lastFocus = nullptr;                 // the control that gets the focus back
    HBRUSH m_background = nullptr;
};

} // namespace adif2trovak

#pragma once

// The modal message boxes of the window, behind an interface so that tests answer them at once
// instead of waiting for an operator.

#include <optional>
#include <string>
#include <windows.h>

namespace adif2trovak {

/// Shows modal message boxes with one OK button.
class Win32MessageBoxes {
public:
    virtual ~Win32MessageBoxes() = default;

    /// Shows `text` over `owner` and returns when the box is closed. `style` holds the MessageBox
    /// flags (MB_OK alone or with MB_ICONERROR, MB_ICONWARNING or MB_ICONINFORMATION). Without a
    /// title the box shows the program's title, "adif2trovak".
    virtual void show(HWND owner, const std::wstring& text, unsigned style,
                      const std::optional<std::wstring>& title) = 0;
};

/// The system's message boxes: MessageBoxW.
class SystemMessageBoxes final : public Win32MessageBoxes {
public:
    void show(HWND owner, const std::wstring& text, unsigned style,
              const std::optional<std::wstring>& title) override;
};

} // namespace adif2trovak

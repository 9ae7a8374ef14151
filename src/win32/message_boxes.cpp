/*
 * Passes each box to MessageBoxW, putting "adif2trovak" in the title bar when no title is given.
 */
#include "win32/message_boxes.hpp"

namespace adif2trovak {

void SystemMessageBoxes::show(HWND owner, const std::wstring& text, unsigned style,
                              const std::optional<std::wstring>& title) {
    MessageBoxW(owner, text.c_str(), title ? title->c_str() : L"adif2trovak", style);
}

} // namespace adif2trovak

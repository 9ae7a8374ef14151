#pragma once

// The style flags of the message boxes that an export shows, in the values of the Windows
// MessageBox call that the boxes are drawn after. They have a header of their own: the window's
// design names the style of its INFO box with them, and needs nothing else of the run.

namespace adif2trovak {

/// Message box style flags, as the window system knows them.
enum MessageStyle : unsigned {
    MB_OK = 0,
    MB_ICONERROR = 16,
    MB_ICONWARNING = 48,
    MB_ICONINFORMATION = 64,
};

} // namespace adif2trovak

// The Windows program: shows Form1 and ends when it is closed. Started with a file (dropped on
// the program, or "Open with"), it opens that file's folder with the file's name in Text1.

#include "win32/form1.hpp"
#include "win32/message_boxes.hpp"

#include <filesystem>
#include <shellapi.h>
#include <string>
#include <windows.h>

namespace {

// The folder that holds the program: the app folder when no file is given.
std::filesystem::path programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    adif2trovak::SystemMessageBoxes messageBoxes;
    adif2trovak::Form1 form(instance, programFolder(), messageBoxes);

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr) {
        if (argc > 1) {
            form.openFile(argv[1]);
        }
        LocalFree(argv);
    }

    ShowWindow(form.window(), show);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.preTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

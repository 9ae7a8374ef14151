// The Windows program: shows Form1 and ends when it is closed. Started with a file (dropped on
// the program, or "Open with"), it opens that file's folder with the file's name in Text1. Its
// command line is the Linux window's: `adif2trovak [--help] [--version] [--] [FILE]`; having no
// console, it answers help, the version and a mistake in a message box.

#include "adif2trovak_version.hpp"
#include "win32/form1.hpp"
#include "win32/message_boxes.hpp"
#include "window/command_line.hpp"

#include <filesystem>
#include <shellapi.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Without FILE the app folder is the working folder, as for the Linux window: Explorer starts a
// program in its own folder, and the installed program's Start-menu shortcut in the user's
// Documents\adif2trovak.
constexpr std::string_view kAppFolderWithoutFile =
    "the working folder (the program's own folder when Explorer starts it)";

// The folder that holds the program.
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

// The app folder when no file is given: the working folder, or the program's own where the
// working folder cannot be read.
std::filesystem::path appFolderWithoutFile() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? programFolder() : folder;
}

// The arguments behind the program's name, in UTF-16 as the system gives them.
std::vector<std::filesystem::path> arguments() {
    std::vector<std::filesystem::path> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr) {
        args.assign(argv + std::min(argc, 1), argv + argc);
        LocalFree(argv);
    }
    return args;
}

std::wstring fromUtf8(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    adif2trovak::SystemMessageBoxes messageBoxes;
    const auto commandLine = adif2trovak::parseWindowCommandLine(arguments());
    if (const auto reply = adif2trovak::replyWithoutWindow(commandLine, ADIF2TROVAK_VERSION,
                                                           kAppFolderWithoutFile)) {
        messageBoxes.show(nullptr, fromUtf8(reply->text),
                          reply->error ? MB_ICONERROR : MB_ICONINFORMATION, std::nullopt);
        return reply->exitStatus;
    }

    adif2trovak::Win32MainWindow form(instance, appFolderWithoutFile(), messageBoxes);
    if (commandLine.file) {
        form.openFile(*commandLine.file);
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

// The native Windows program itself, started as Explorer or a shortcut starts it: its version
// box, and the app folder it takes when no file is given. Run under Wine on a virtual display.

#include "adif2trovak_version.hpp"
#include "temp_app_folder.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <windows.h>

namespace adif2trovak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window program started in `workingFolder` with `arguments`; ended (and waited for) when
// the test ends, should it still run.
class StartedWindowProgram {
public:
    StartedWindowProgram(const fs::path& workingFolder, const std::wstring& arguments) {
        std::wstring commandLine =
            L"\"" + fs::path(ADIF2TROVAK_WINDOW_PROGRAM).wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   workingFolder.c_str(), &startup, &m_process) != 0;
    }
    ~StartedWindowProgram() {
        if (m_started) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_process.hProcess, 1);
                WaitForSingleObject(m_process.hProcess, 5000);
            }
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
    }
    StartedWindowProgram(const StartedWindowProgram&) = delete;
    StartedWindowProgram& operator=(const StartedWindowProgram&) = delete;

    bool started() const { return m_started; }

    // The program's visible top-level window of the class `className` ("#32770" for a message
    // box), waited for up to ten seconds; null when none came.
    HWND waitForWindow(const wchar_t* className) const {
        struct Search {
            DWORD processId;
            const wchar_t* className;
            HWND found;
        } search{m_process.dwProcessId, className, nullptr};
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (search.found == nullptr && std::chrono::steady_clock::now() < deadline) {
            EnumWindows(
                [](HWND window, LPARAM data) -> BOOL {
                    auto& s = *reinterpret_cast<Search*>(data);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    wchar_t name[64] = {};
                    GetClassNameW(window, name, 64);
                    if (owner == s.processId && IsWindowVisible(window) &&
                        std::wstring(name) == s.className) {
                        s.found = window;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr) {
                std::this_thread::sleep_for(50ms);
            }
        }
        return search.found;
    }

    // The exit status once the program has ended, within ten seconds; -1 when it did not end.
    long exitStatus() const {
        if (WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD status = 0;
        GetExitCodeProcess(m_process.hProcess, &status);
        return static_cast<long>(status);
    }

private:
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// The text of a message box (its static text control).
std::wstring boxText(HWND box) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    return text;
}

TEST(Win32WindowProgram, VersionBoxGivesTheProjectVersion) {
    const testing_support::TempAppFolder folder;
    StartedWindowProgram program(folder.path(), L"--version");
    ASSERT_TRUE(program.started());
    const HWND box = program.waitForWindow(L"#32770");
    ASSERT_NE(box, nullptr);
    const std::string expected = "adif2trovak " ADIF2TROVAK_VERSION "\n";
    EXPECT_EQ(boxText(box), std::wstring(expected.begin(), expected.end()));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.exitStatus(), 0);
}

// Started without FILE, as the Start-menu shortcut starts it in Documents\adif2trovak: the
// working folder is the app folder, not the program's own folder.
TEST(Win32WindowProgram, WithoutFileTheWorkingFolderIsTheAppFolder) {
    const testing_support::TempAppFolder working;
    fs::copy_file(ADIF2TROVAK_SAMPLE, working.path() / "adif.txt");
    StartedWindowProgram program(working.path(), L"");
    ASSERT_TRUE(program.started());
    const HWND form = program.waitForWindow(L"adif2trovak.Form1");
    ASSERT_NE(form, nullptr);
    const HWND command1 = FindWindowExW(form, nullptr, L"Button", L"LOG1 as CALL");
    ASSERT_NE(command1, nullptr);
    PostMessageW(command1, BM_CLICK, 0, 0);

    // The end box of the export.
    const HWND box = program.waitForWindow(L"#32770");
    ASSERT_NE(box, nullptr);
    const fs::path log1 = working.path() / "www" / "log1";
    EXPECT_TRUE(fs::is_directory(log1) && !fs::is_empty(log1));
    EXPECT_FALSE(fs::exists(fs::path(ADIF2TROVAK_WINDOW_PROGRAM).parent_path() / "www"));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.exitStatus(), 0);
}

} // namespace
} // namespace adif2trovak

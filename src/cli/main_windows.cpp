// The command-line program on Windows: its arguments come in UTF-16, so a file or folder name
// in any script reaches the converter intact (as UTF-8, which the converter turns into paths
// without loss).

#include "cli/cli.hpp"
#include "io/code_page.hpp"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace {

// Messages are UTF-8: a console shows them as such while the program runs, and keeps its own
// code page afterwards. The progress line's "erase to the end of the line" needs the console's
// terminal sequences.
class ConsoleOutput {
public:
    ConsoleOutput() : m_codePage(::GetConsoleOutputCP()) {
        if (m_codePage != 0) {
            ::SetConsoleOutputCP(CP_UTF8);
        }
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (::GetConsoleMode(err, &mode)) {
            ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    ~ConsoleOutput() {
        if (m_codePage != 0) {
            ::SetConsoleOutputCP(m_codePage);
        }
    }
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

private:
    UINT m_codePage;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    const ConsoleOutput console;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(adif2trovak::pathUtf8(std::filesystem::path(argv[i])));
    }
    return static_cast<int>(
        adif2trovak::runCli(args, std::cout, std::cerr, ::_isatty(_fileno(stderr)) != 0));
}

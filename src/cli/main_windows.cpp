// The command-line program on Windows: its arguments come in UTF-16, so a file or folder name
// in any script reaches the converter intact (as UTF-8, which the converter turns into paths
// without loss). cmd and PowerShell leave wildcards to the program, which expands them here.

#include "cli/cli.hpp"
#include "cli/console_text.hpp"
#include "cli/windows_arguments.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace {

// A stream that goes to a console window gets its text as UTF-16 (WriteConsoleW), which the
// console shows whatever its code page; to a pipe or a file it goes as UTF-8, unchanged. The
// progress line's "erase to the end of the line" needs the console's terminal sequences.
class ConsoleStream {
public:
    ConsoleStream(DWORD which, std::ostream& stream)
        : m_stream(stream), m_handle(::GetStdHandle(which)),
          m_buffer([handle = m_handle](std::wstring_view text) {
              while (!text.empty()) {
                  DWORD written = 0;
                  if (!::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()),
                                       &written, nullptr) ||
                      written == 0) {
                      return false;
                  }
                  text.remove_prefix(written);
              }
              return true;
          }) {
        DWORD mode = 0;
        if (::GetConsoleMode(m_handle, &mode)) {
            ::SetConsoleMode(m_handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
            m_previous = m_stream.rdbuf(&m_buffer);
        }
    }
    ~ConsoleStream() {
        if (m_previous != nullptr) {
            m_stream.flush();
            m_stream.rdbuf(m_previous);
        }
    }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

private:
    std::ostream& m_stream;
    HANDLE m_handle;
    adif2trovak::Utf16StreamBuf m_buffer;
    std::streambuf* m_previous = nullptr;
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    const ConsoleStream out(STD_OUTPUT_HANDLE, std::cout);
    const ConsoleStream err(STD_ERROR_HANDLE, std::cerr);
    const auto expanded = adif2trovak::expandShellArguments(
        std::vector<std::wstring>(argv + std::min(argc, 1), argv + argc));
    if (!expanded.unmatched.empty()) {
        // As a log that cannot be opened: nothing is exported, so no log is left half done.
        for (const std::string& pattern : expanded.unmatched) {
            std::cerr << "adif2trovak-cli: no file matches '" << pattern
                      << "'; nothing was exported\n";
        }
        std::cerr << std::flush;
        return static_cast<int>(adif2trovak::CliExit::Failed);
    }
    // A log on standard input ("-") is read byte for byte: text mode would drop the CR of each
    // CR LF and end the input at the first Ctrl-Z.
    ::_setmode(_fileno(stdin), _O_BINARY);
    return static_cast<int>(adif2trovak::runCli(adif2trovak::realFileSystem(), expanded.args,
                                                std::cout, std::cerr,
                                                ::_isatty(_fileno(stderr)) != 0, &std::cin));
}

#include "io/platform/shell_command.hpp"
#include "io/text/code_page.hpp"

#include <cwchar>
#include <optional>
#include <windows.h>

namespace adif2trovak {

namespace {
std::wstring wide(const std::string& utf8) {
    return utf8Path(utf8).native();
}

// The program's environment block with `added` set over it: "NAME=value" texts, each ended by
// a NUL, and a NUL behind the last. Names are compared ignoring case, as Windows does.
std::wstring environmentWith(const std::vector<std::pair<std::string, std::string>>& added) {
    std::wstring block;
    wchar_t* const own = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring_view variable(entry);
        // A name may start with '=' (the current folders of drives): its '=' is not the end.
        const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
        bool replaced = false;
        for (const auto& [addedName, value] : added) {
            const std::wstring addedWide = wide(addedName);
            replaced = replaced ||
                       (addedWide.size() == name.size() &&
                        ::CompareStringOrdinal(addedWide.data(), static_cast<int>(addedWide.size()),
                                               name.data(), static_cast<int>(name.size()),
                                               TRUE) == CSTR_EQUAL);
        }
        if (!replaced) {
            block.append(variable);
            block.push_back(L'\0');
        }
    }
    if (own != nullptr) {
        ::FreeEnvironmentStringsW(own);
    }
    for (const auto& [name, value] : added) {
        block += wide(name) + L"=" + wide(value);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// A handle closed when this goes.
struct Handle {
    HANDLE handle = nullptr;
    ~Handle() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
} // namespace

ShellCommandResult runShellCommand(const ShellCommand& command,
                                   const std::atomic<int>* stopRequest) {
    using Ended = ShellCommandResult::Ended;
    const auto failed = [] {
        return ShellCommandResult{Ended::NotStarted, -static_cast<int>(::GetLastError())};
    };
    // A job that ends all the command started when it is terminated or this program ends.
    Handle job{::CreateJobObjectW(nullptr, nullptr)};
    if (job.handle == nullptr) {
        return failed();
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul{::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr)};
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.handle;
    startup.hStdOutput = errors;
    startup.hStdError = errors;
    // cmd takes the rest of its line behind /c as the command, quotes and all (/s: the outer
    // quotes go, whatever the text holds).
    std::wstring line = L"cmd.exe /d /s /c \"" + wide(command.command) + L"\"";
    std::wstring environment = environmentWith(command.environment);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP,
                          environment.data(), command.workingFolder.c_str(), &startup, &process)) {
        return failed();
    }
    Handle processHandle{process.hProcess};
    Handle thread{process.hThread};
    ::AssignProcessToJobObject(job.handle, process.hProcess);
    ::ResumeThread(process.hThread);

    const auto started = std::chrono::steady_clock::now();
    std::optional<Ended> stoppedAs;
    int passedOn = 0;
    for (;;) {
        if (::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            if (stoppedAs) {
                return {*stoppedAs, passedOn};
            }
            DWORD status = 0;
            ::GetExitCodeProcess(process.hProcess, &status);
            return {Ended::Exited, static_cast<int>(status)};
        }
        if (stoppedAs) {
            continue;
        }
        const int signal =
            stopRequest != nullptr ? stopRequest->load(std::memory_order_relaxed) : 0;
        if (signal != 0) {
            stoppedAs = Ended::Stopped;
            passedOn = signal;
        } else if (std::chrono::steady_clock::now() - started >= command.timeout) {
            stoppedAs = Ended::TimedOut;
        }
        if (stoppedAs) {
            // A console program has no polite stop that reaches a whole job: it ends at once.
            ::TerminateJobObject(job.handle, 1);
        }
    }
}

} // namespace adif2trovak

#include "io/platform/stop_signals.hpp"

#include <array>
#include <cerrno>
#include <csignal>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace adif2trovak {

namespace {

// A signal handler can reach nothing but static storage: this is the one place the process
// keeps what a handler said.
std::atomic<int> g_caught{0};
int g_depth = 0;
bool g_released = false; // a StopSignalsReleased object put the former handlers back

// What wakes a waiting loop (see wakeUp). It is made at the first install and kept for the
// life of the process, so that a handler never signals a handle or descriptor that has been
// closed (and perhaps reused) meanwhile; each outermost object empties it again.
#ifdef _WIN32
HANDLE g_wakeEvent = nullptr;
#else
int g_wakeRead = -1;
std::atomic<int> g_wakeWrite{-1};
#endif

void wakeUp() {
#ifdef _WIN32
    if (g_wakeEvent != nullptr) {
        ::SetEvent(g_wakeEvent);
    }
#else
    // write is safe in a signal handler; errno is the interrupted code's own.
    const int savedErrno = errno;
    if (const int fd = g_wakeWrite.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
#endif
}

void remember(int signal) {
    int none = 0;
    if (g_caught.compare_exchange_strong(none, signal, std::memory_order_relaxed)) {
        wakeUp();
    }
}

// Makes the wake handle once, and empties it for a new outermost object.
void resetWake() {
#ifdef _WIN32
    if (g_wakeEvent == nullptr) {
        g_wakeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    } else {
        ::ResetEvent(g_wakeEvent);
    }
#else
    if (g_wakeRead < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            g_wakeRead = ends[0];
            g_wakeWrite.store(ends[1]);
        }
        return;
    }
    char bytes[16];
    while (::read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
#endif
}

#ifdef _WIN32

// Stop requests on Windows come as console control events, on a thread of their own; the C
// library's signals (raise, and its own Ctrl-C handling) are caught as well.
std::atomic<bool> g_held{false};
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGBREAK};
std::array<void (*)(int), kStopSignals.size()> g_former{};

extern "C" void rememberSignal(int signal) {
    // The C library gives a signal its default action again before it calls the handler.
    std::signal(signal, rememberSignal);
    remember(signal);
}

BOOL WINAPI rememberStop(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        remember(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        remember(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        remember(SIGTERM);
        // The system ends the process when the handler of a closing event returns (or some
        // seconds later): it waits here until the files are whole, within that time.
        for (int waited = 0; waited < 4500 && g_held.load(); waited += 10) {
            ::Sleep(10);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void install() {
    g_held.store(true);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        g_former[i] = std::signal(kStopSignals[i], rememberSignal);
    }
    ::SetConsoleCtrlHandler(rememberStop, TRUE);
}

void restore() {
    g_held.store(false);
    ::SetConsoleCtrlHandler(rememberStop, FALSE);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        std::signal(kStopSignals[i], g_former[i] == SIG_ERR ? SIG_DFL : g_former[i]);
    }
}

#else

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, kStopSignals.size()> g_former{};
struct sigaction g_formerFileSize {};

extern "C" void rememberStop(int signal) {
    remember(signal);
}

void install() {
    struct sigaction action {};
    action.sa_handler = rememberStop;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a read or a wait goes on, and the work looks at the flag when it can.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &action, &g_former[i]);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &g_formerFileSize);
}

void restore() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &g_former[i], nullptr);
    }
    ::sigaction(SIGXFSZ, &g_formerFileSize, nullptr);
}

#endif

} // namespace

StopSignals::StopSignals() {
    if (g_depth++ == 0) {
        g_caught.store(0, std::memory_order_relaxed);
        resetWake();
        install();
    }
}

StopSignals::~StopSignals() {
    if (--g_depth == 0 && !g_released) {
        restore();
    }
}

StopSignalsReleased::StopSignalsReleased() : m_released(g_depth > 0 && !g_released) {
    if (m_released) {
        g_released = true;
        restore();
        if (const int signal = g_caught.load(std::memory_order_relaxed); signal != 0) {
            std::raise(signal);
        }
    }
}

StopSignalsReleased::~StopSignalsReleased() {
    if (m_released) {
        g_released = false;
        if (g_depth > 0) {
            install();
        }
    }
}

const std::atomic<int>& StopSignals::flag() const {
    return g_caught;
}

#ifdef _WIN32
void* StopSignals::wakeEvent() const {
    return g_wakeEvent;
}
#else
int StopSignals::wakeDescriptor() const {
    return g_wakeRead;
}
#endif

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#ifdef _WIN32
    case SIGBREAK:
        return "SIGBREAK";
#else
    case SIGHUP:
        return "SIGHUP";
#endif
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace adif2trovak

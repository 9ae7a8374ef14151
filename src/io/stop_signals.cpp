#include "io/stop_signals.hpp"

#include <array>
#include <csignal>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace adif2trovak {

namespace {

// A signal handler can reach nothing but static storage: this is the one place the process
// keeps what a handler said.
std::atomic<int> g_caught{0};
int g_depth = 0;

void remember(int signal) {
    int none = 0;
    g_caught.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

#ifdef _WIN32

// Stop requests on Windows come as console control events, on a thread of their own.
std::atomic<bool> g_held{false};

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
    ::SetConsoleCtrlHandler(rememberStop, TRUE);
}

void restore() {
    g_held.store(false);
    ::SetConsoleCtrlHandler(rememberStop, FALSE);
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
        install();
    }
}

StopSignals::~StopSignals() {
    if (--g_depth == 0) {
        restore();
    }
}

const std::atomic<int>& StopSignals::flag() const {
    return g_caught;
}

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

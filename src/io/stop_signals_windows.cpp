// Stop requests on Windows come as console control events, on a thread of their own.

#include "io/stop_signals.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <csignal>
#include <windows.h>

namespace adif2trovak {

namespace {

// A control handler can reach nothing but static storage: this is the one place the process
// keeps what a handler said.
std::atomic<int> g_caught{0};
std::atomic<bool> g_held{false};
int g_depth = 0;

BOOL WINAPI rememberStop(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
        signal = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        signal = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = SIGTERM;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    g_caught.compare_exchange_strong(none, signal);
    if (signal == SIGTERM) {
        // The system ends the process when this handler returns from a closing event (or some
        // seconds later): it waits here until the files are whole, within that time.
        for (int waited = 0; waited < 4500 && g_held.load(); waited += 10) {
            ::Sleep(10);
        }
    }
    return TRUE;
}

} // namespace

StopSignals::StopSignals() {
    if (g_depth++ != 0) {
        return;
    }
    g_caught.store(0);
    g_held.store(true);
    ::SetConsoleCtrlHandler(rememberStop, TRUE);
}

StopSignals::~StopSignals() {
    if (--g_depth != 0) {
        return;
    }
    g_held.store(false);
    ::SetConsoleCtrlHandler(rememberStop, FALSE);
}

const std::atomic<int>& StopSignals::flag() const {
    return g_caught;
}

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGBREAK:
        return "SIGBREAK";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace adif2trovak

#include "io/stop_signals.hpp"

#include <array>
#include <csignal>

namespace adif2trovak {

namespace {

// A signal handler can reach nothing but static storage: this is the one place the process
// keeps what a handler said.
std::atomic<int> g_caught{0};
int g_depth = 0;

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, kStopSignals.size()> g_former{};
struct sigaction g_formerFileSize {};

extern "C" void rememberStop(int signal) {
    int none = 0;
    g_caught.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

} // namespace

StopSignals::StopSignals() {
    if (g_depth++ != 0) {
        return;
    }
    g_caught.store(0, std::memory_order_relaxed);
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

StopSignals::~StopSignals() {
    if (--g_depth != 0) {
        return;
    }
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &g_former[i], nullptr);
    }
    ::sigaction(SIGXFSZ, &g_formerFileSize, nullptr);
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
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace adif2trovak

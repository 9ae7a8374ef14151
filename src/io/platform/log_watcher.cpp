// The timing of a watch, the same on every platform: the settle time and the maximum wait over
// the reports of the system's notifications.

#include "io/platform/log_watcher.hpp"

#include <algorithm>

namespace adif2trovak {

LogWatcher::Wake LogWatcher::waitUntilSettled(std::chrono::milliseconds settle,
                                              std::optional<std::chrono::milliseconds> maxWait) {
    const auto woken = [&](Wake wake) {
        m_lastWake = Clock::now();
        return wake;
    };
    // Reports already waiting came while the caller worked: their changes count from the
    // last wake, the latest moment they can have been made.
    bool changed = false;
    Clock::time_point quietUntil{};
    bool first = true; // the first look, which does not wait
    std::optional<Clock::time_point> until = Clock::now();
    for (;; first = false) {
        const Report report = nextReport(*m_system, until);
        const auto now = Clock::now();
        if (report == Report::Stopped) {
            return woken(Wake::Stopped);
        }
        if (report == Report::Changed) {
            if (!m_firstChange) {
                m_firstChange = first ? m_lastWake : now;
            }
            changed = true;
            quietUntil = now + settle;
        }
        if (!changed) {
            until.reset(); // until something happens: no change has come yet
            continue;
        }
        if (maxWait && now - *m_firstChange >= *maxWait) {
            return woken(Wake::Overdue);
        }
        if (now >= quietUntil) {
            return woken(Wake::Settled);
        }
        until = maxWait ? std::min(quietUntil, *m_firstChange + *maxWait) : quietUntil;
    }
}

std::optional<std::chrono::milliseconds>
LogWatcher::timeLeft(std::optional<Clock::time_point> until) {
    if (!until) {
        return std::nullopt;
    }
    const auto left = *until - Clock::now();
    return left <= Clock::duration::zero() ? std::chrono::milliseconds(0)
                                           : std::chrono::ceil<std::chrono::milliseconds>(left);
}

void LogWatcher::caughtUp() {
    m_firstChange.reset();
}

} // namespace adif2trovak

// The timing of a watch, the same on every platform: the settle time and the maximum wait over
// the reports of the system's notifications (folder_notifications.hpp).

#include "io/platform/log_watcher.hpp"

#include "io/platform/file_system.hpp"
#include "io/platform/folder_notifications.hpp"

#include <algorithm>

namespace adif2trovak {

namespace {

// The file as the system reaches it: links on its way and the file itself followed, so that
// the folder watched is the one whose entry the writer changes.
std::filesystem::path followedPath(const std::filesystem::path& file) {
    const auto absolute = absolutePath(file);
    std::error_code error;
    const auto followed = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute : followed;
}

} // namespace

LogWatcher::LogWatcher(const std::filesystem::path& file, const StopSignals& stopSignals) {
    const auto followed = followedPath(file);
    m_notifications = watchFolder({followed.parent_path(), followed.filename(), stopSignals});
}

LogWatcher::~LogWatcher() = default;

const std::filesystem::path& LogWatcher::folder() const {
    return m_notifications->folder();
}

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
        using Report = FolderNotifications::Report;
        const Report report = m_notifications->next(until);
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

FolderNotifications::Report FolderNotifications::next(std::optional<Clock::time_point> until) {
    for (;;) {
        if (m_stopSignals.caught() != 0) {
            return Report::Stopped;
        }
        // The time left, rounded up to the millisecond so that a wait never ends before
        // `until`.
        std::optional<std::chrono::milliseconds> timeout;
        if (until) {
            const auto left = *until - Clock::now();
            timeout = left <= Clock::duration::zero()
                          ? std::chrono::milliseconds(0)
                          : std::chrono::ceil<std::chrono::milliseconds>(left);
        }
        if (const std::optional<Report> report = waitOnce(timeout)) {
            return *report;
        }
    }
}

void LogWatcher::caughtUp() {
    m_firstChange.reset();
}

} // namespace adif2trovak

#pragma once

// Following one file that another program keeps writing (a logger's ADIF file), through the
// system's notifications on the folder that holds it: inotify on Linux, ReadDirectoryChangesW
// on Windows. Watching the folder rather than the file follows a program that rewrites its
// file by writing a new one and renaming it over the old.

#include "io/platform/stop_signals.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace adif2trovak {

class FolderNotifications;

/// Watches the folder of one file for changes to the entry of that name: written, created,
/// renamed onto, renamed away, deleted. Changes to other entries of the folder (and anything
/// below its subfolders) are not seen. Waits use no processor time: they sleep until the
/// system reports a change, a stop signal comes or a settle time ends; nothing is polled.
class LogWatcher {
public:
    /// Starts watching the folder that holds `file` (the file itself need not exist). A file
    /// reached through a symbolic link is watched where the link leads. `stopSignals` must
    /// outlive the watcher. Throws FileFailure ("cannot watch the folder", the folder and the
    /// system's reason) when the system cannot watch it.
    LogWatcher(const std::filesystem::path& file, const StopSignals& stopSignals);
    ~LogWatcher();
    LogWatcher(const LogWatcher&) = delete;
    LogWatcher& operator=(const LogWatcher&) = delete;

    /// How a wait ended.
    enum class Wake {
        Settled, // the file changed, then no change came for the settle time
        Overdue, // the file changed, and its first change not caught up with is maxWait old
        Stopped, // a stop signal was caught (at once, also in the middle of a settle time)
    };

    /// Waits until the file has changed and then stayed quiet for `settle`: each change
    /// starts the settle time again, so a burst of writes ends in one wake. Changes made since
    /// the watcher started or the last wait ended count, so none is lost while the caller
    /// works. A file that never rests for the settle time still wakes the caller: Overdue,
    /// once `maxWait` has passed since the first change after the last caughtUp(), and from
    /// then on at each further change, until the caller catches up. Returns Stopped at once
    /// when a stop signal has been caught, before or during the wait. Throws FileFailure when
    /// the notifications fail, or when the folder itself was removed or renamed (nothing in it
    /// can be followed any more).
    Wake waitUntilSettled(std::chrono::milliseconds settle,
                          std::optional<std::chrono::milliseconds> maxWait = std::nullopt);

    /// The caller has read the file as the last wake found it: changes seen from the next
    /// wait on are new ones, and the maximum wait counts from the first of them.
    void caughtUp();

    /// The folder watched.
    const std::filesystem::path& folder() const;

private:
    using Clock = std::chrono::steady_clock;

    std::unique_ptr<FolderNotifications> m_notifications;
    std::optional<Clock::time_point> m_firstChange; // the first not caught up with
    Clock::time_point m_lastWake = Clock::now();
};

} // namespace adif2trovak

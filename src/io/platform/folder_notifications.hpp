#pragma once

// The system's notifications of changes to one entry of a folder, as each platform gives them
// (inotify on Linux, ReadDirectoryChangesW on Windows): the part of a LogWatcher that differs
// between the platforms. The watcher's timing over them is written once (log_watcher.cpp).

#include "io/platform/stop_signals.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace adif2trovak {

/// What a watch of a folder follows: the entry `name` of `folder`, the folder whose entry the
/// writer changes (links on the way followed); a stop signal in `stopSignals`, which must
/// outlive the watch, ends each wait.
struct WatchedEntry {
    std::filesystem::path folder;
    std::filesystem::path name;
    const StopSignals& stopSignals;
};

/// The notifications on the folder of one file, from the moment they are made: changes made
/// between two waits are kept for the next.
class FolderNotifications {
public:
    using Clock = std::chrono::steady_clock;
    /// How a wait for the system's next report ended.
    enum class Report { Changed, TimedOut, Stopped };

    virtual ~FolderNotifications() = default;
    FolderNotifications(const FolderNotifications&) = delete;
    FolderNotifications& operator=(const FolderNotifications&) = delete;

    /// Waits until the file changes (or a report may have concerned it), `until` passes (never
    /// when it is empty) or a stop signal has been caught. Throws FileFailure when the
    /// notifications fail, or when the folder itself was removed or renamed.
    Report next(std::optional<Clock::time_point> until);

    /// The folder watched.
    const std::filesystem::path& folder() const { return m_folder; }

protected:
    explicit FolderNotifications(const WatchedEntry& entry)
        : m_folder(entry.folder), m_stopSignals(entry.stopSignals) {}

    /// One wait of the system's: until it reports changes, `timeout` passes (never when it is
    /// empty) or the wake of a stop signal (StopSignals) is set. Changed when a report
    /// concerns the file (or some were lost, which may have); TimedOut; nothing when the wait
    /// ended for anything else (changes to other entries, an interruption, a stop). Throws as
    /// next() does.
    virtual std::optional<Report> waitOnce(std::optional<std::chrono::milliseconds> timeout) = 0;

    std::filesystem::path m_folder;
    const StopSignals& m_stopSignals;
};

/// Starts the platform's notifications on the folder of `entry` for changes to that entry.
/// Throws FileFailure ("cannot watch the folder", the folder and the system's reason) when the
/// system cannot watch it.
std::unique_ptr<FolderNotifications> watchFolder(const WatchedEntry& entry);

} // namespace adif2trovak

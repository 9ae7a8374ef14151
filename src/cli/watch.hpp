#pragma once

// The command line's --watch: after the first export, the log is followed and exported again
// each time its logger has changed it and left it quiet for a settle time, until a stop signal.

#include "cli/cli.hpp"
#include "cli/summary.hpp"
#include "cli/then_command.hpp"
#include "io/platform/file_system.hpp"
#include "io/platform/log_watcher.hpp"
#include "io/platform/stop_signals.hpp"
#include "output/log_line.hpp"
#include "run/conversion_run.hpp"
#include "run/front_end.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// A time of the watch as `--settle SECONDS` and `--max-wait SECONDS` give it: a decimal
/// number of seconds from 0 to 3600 ("2", "0.25"), to the millisecond; nothing for any other
/// text.
std::optional<std::chrono::milliseconds> settleTime(std::string_view seconds);

/// Follows one log for --watch. Made before the first export, so that a change made while
/// that export runs is seen.
class LogWatch {
public:
    struct Settings {
        std::filesystem::path file;      // the log, as given on the command line
        std::filesystem::path appFolder; // where www/ is
        std::vector<Layout> layouts;     // the layouts of each export, in order
        std::chrono::milliseconds settle{2000};
        std::chrono::milliseconds maxWait{30000}; // while the log keeps changing
    };
    /// What the watch tells the command line around it.
    struct Reports {
        std::function<void(std::string_view)> say;       // a message of the program's own
        std::function<void(const ExportReport&)> failed; // the cause of an export that failed
        std::function<void(Layout)> starting;            // an export of this layout begins
        // The layouts of one export of the log are done (published or not), in order.
        std::function<void(const LayoutReports&)> exported;
    };

    /// Starts watching the folder of the log; nothing, having said why, when the system
    /// cannot watch it. The exports and looks at the log go through `fileSystem`.
    /// `fileSystem` and `stopSignals` must outlive the watch.
    static std::unique_ptr<LogWatch> start(Settings settings, FileSystem& fileSystem,
                                           const StopSignals& stopSignals, const Reports& reports);

    /// Follows the log until a stop signal: each time it has changed and been quiet for the
    /// settle time, and ends after a whole record, both layouts are exported again (atomic
    /// publishing), through `frontEnd`; a log that keeps changing is exported all the same
    /// once the maximum wait has passed since its first change not exported, at the first
    /// change from then on after which it ends after a whole record; each layout's export gives
    /// its line to `summary`, with its time and how long it took; a look that finds the log
    /// still being written, or unreadable, gives a line too (not-exported) and exports nothing,
    /// so the published files stay those of the last export. A failed export is reported and the
    /// watch goes on. `firstPublished` are the layouts that the first export published whole.
    /// Returns 128
    /// + the signal when a stop signal came before the first export was whole in every layout
    /// (naming those not published), or stopped a later export in its middle; Ok when one ends it
    /// between exports after that; Failed when the folder can no longer be watched.
    CliExit follow(FrontEnd& frontEnd, SummaryWriter& summary, const Reports& reports,
                   const std::vector<Layout>& firstPublished);

private:
    LogWatch(Settings settings, FileSystem& fileSystem, const StopSignals& stopSignals);

    Settings m_settings;
    FileSystem& m_fileSystem;
    const StopSignals& m_stopSignals;
    LogWatcher m_watcher;
};

} // namespace adif2trovak

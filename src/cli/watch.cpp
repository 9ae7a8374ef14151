#include "cli/watch.hpp"

#include "record/log_completeness.hpp"
#include "run/exporter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string>

namespace adif2trovak {

namespace {

// The local time of day for a line of the watch: "2024-06-01 12:00:03".
std::string timeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

// The layouts of `layouts` that are not among `done`, as "LOG1 and LOG2"; "" when none.
std::string layoutNames(const std::vector<Layout>& layouts, const std::vector<Layout>& done) {
    std::string names;
    for (const Layout layout : layouts) {
        if (std::find(done.begin(), done.end(), layout) == done.end()) {
            names += (names.empty() ? "" : " and ") +
                     std::string(layout == Layout::Log1 ? "LOG1" : "LOG2");
        }
    }
    return names;
}

// Why a look at the log stopped an export, for its line.
std::string whyNotExported(const LogLook& look) {
    switch (look.state) {
    case LogLook::State::Unfinished:
        return "the log ends inside a record (it is being written); the last export stays "
               "until it changes again";
    case LogLook::State::Changing:
        return "the log changed while it was read; it is read again once it has been quiet";
    case LogLook::State::Unreadable:
        return "cannot open the log" +
               (look.errorNumber != 0 ? ": " + reasonText(look.errorNumber) : std::string()) +
               "; the last export stays until it changes again";
    case LogLook::State::Whole:
        break;
    }
    return {};
}

} // namespace

std::optional<std::chrono::milliseconds> settleTime(std::string_view seconds) {
    // Digits, with at most one point among them: no sign, exponent or blank.
    const bool plain = !seconds.empty() && seconds != "." &&
                       seconds.find_first_not_of("0123456789.") == std::string_view::npos &&
                       std::count(seconds.begin(), seconds.end(), '.') <= 1;
    if (!plain) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (error != std::errc() || end != seconds.data() + seconds.size() || value > 3600) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::llround(value * 1000));
}

LogWatch::LogWatch(Settings settings, FileSystem& fileSystem, const StopSignals& stopSignals)
    : m_settings(std::move(settings)), m_fileSystem(fileSystem), m_stopSignals(stopSignals),
      m_watcher(m_settings.file, stopSignals) {}

std::unique_ptr<LogWatch> LogWatch::start(Settings settings, FileSystem& fileSystem,
                                          const StopSignals& stopSignals, const Reports& reports) {
    try {
        return std::unique_ptr<LogWatch>(
            new LogWatch(std::move(settings), fileSystem, stopSignals));
    } catch (const FileFailure& failure) {
        reports.say(std::string("cannot watch the log's folder") +
                    (failure.errorNumber() != 0 ? ": " + reasonText(failure.errorNumber())
                                                : std::string()));
        return nullptr;
    }
}

CliExit LogWatch::follow(FrontEnd& frontEnd, SummaryWriter& summary, const Reports& reports,
                         const std::vector<Layout>& firstPublished) {
    // A stop before the first export was whole in every layout: what was not published is
    // named, and the watch did not do what it was asked.
    if (const int signal = m_stopSignals.caught(); signal != 0) {
        const std::string missing = layoutNames(m_settings.layouts, firstPublished);
        if (!missing.empty()) {
            reports.say("stopped by " + signalName(signal) +
                        " before the first export was whole: " + missing +
                        " not published, the folder keeps what it held");
            return stoppedBy(signal);
        }
    }
    // One exporter for every export: its QSO record is reused, so memory stays flat.
    Exporter exporter(m_settings.appFolder, frontEnd, m_fileSystem);
    // The layouts that a stop left with the export before the last one.
    std::vector<Layout> exportedLast = m_settings.layouts;
    for (;;) {
        LogWatcher::Wake wake = LogWatcher::Wake::Stopped;
        try {
            wake = m_watcher.waitUntilSettled(m_settings.settle, m_settings.maxWait);
            if (wake == LogWatcher::Wake::Stopped) {
                break;
            }
        } catch (const FileFailure& failure) {
            reports.say(std::string("the watch ended: ") + failure.what() +
                        (failure.errorNumber() != 0 ? ": " + reasonText(failure.errorNumber())
                                                    : std::string()));
            return CliExit::Failed;
        }
        const std::string lookedAt = timeNow();
        const LogLook look = lookAtLog(m_fileSystem, m_settings.file, &m_stopSignals.flag());
        if (m_stopSignals.caught() != 0) {
            break;
        }
        if (look.state != LogLook::State::Whole) {
            // A log that keeps changing past the maximum wait is looked at again at each
            // change, until one leaves it whole: a line for each would flood the output.
            if (wake != LogWatcher::Wake::Overdue) {
                summary.writeNotExported(m_settings.file, whyNotExported(look), lookedAt);
            }
            continue;
        }
        m_watcher.caughtUp();
        // A stop signal before an export ends the watch there: an export begun now would stop
        // at once.
        if (m_stopSignals.caught() != 0) {
            exportedLast.clear();
            break;
        }
        // Every layout from one reading of the log; each has its line, with the time the
        // reading began and how long it took until that layout had shown its end.
        LayoutReports exports;
        const auto started = std::chrono::steady_clock::now();
        const std::string startedAt = timeNow();
        const LayoutHooks hooks{[&](Layout layout) {
                                    if (reports.starting) {
                                        reports.starting(layout);
                                    }
                                },
                                [&](Layout layout, ExportReport report) {
                                    ExportTime time{startedAt};
                                    time.seconds = std::chrono::duration<double>(
                                                       std::chrono::steady_clock::now() - started)
                                                       .count();
                                    report.outputFolder =
                                        outputFolder(m_settings.appFolder, layout);
                                    if (report.outcome != ExportOutcome::Completed) {
                                        reports.failed(report);
                                    }
                                    summary.writeExport(layout, m_settings.file, report, &time);
                                    exports.emplace_back(layout, report);
                                }};
        exporter.exportFile(m_settings.file, m_settings.layouts, Publishing::Atomic,
                            m_stopSignals.token(), hooks);
        if (m_stopSignals.caught() != 0) {
            // A stop between the layouts' ends leaves those after it as they were.
            exportedLast.clear();
            for (const auto& exported : exports) {
                exportedLast.push_back(exported.first);
            }
        }
        for (const auto& [layout, report] : exports) {
            if (report.outcome == ExportOutcome::Interrupted) {
                const int signal =
                    report.stopSignal != 0 ? report.stopSignal : m_stopSignals.caught();
                return stoppedBy(signal);
            }
        }
        if (reports.exported && m_stopSignals.caught() == 0) {
            reports.exported(exports);
        }
    }
    const std::string earlier = layoutNames(m_settings.layouts, exportedLast);
    reports.say("stopped by " + signalName(m_stopSignals.caught()) +
                " between exports; the published files are those of the last export" +
                (earlier.empty() ? std::string() : ", but " + earlier + " keeps the one before"));
    return CliExit::Ok;
}

} // namespace adif2trovak

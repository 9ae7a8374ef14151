#pragma once

// A log in a fresh app folder with the window that exports it: what a test of whole exports
// starts from.

#include "io/platform/stop_signals.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

namespace adif2trovak::testing_support {

/// A fresh app folder whose "adif.txt" holds a log, and the window that exports it, with one
/// exporter for all its runs: what a test of whole exports starts from. `Window` records every
/// call (a RecordingFrontEnd or a kind of it); it is made from the app folder where it takes one.
template <typename Window = RecordingFrontEnd> class LogExport {
public:
    /// A log of `records` records as logOf makes it, through `fileSystem`.
    explicit LogExport(int records, FileSystem& fileSystem = realFileSystem(),
                       int recordErrorEvery = 0)
        : LogExport(fileSystem) {
        adif = logOf(records, calls, recordErrorEvery);
        app.write("adif.txt", adif);
    }
    /// The log `bytes` (its calls are not kept).
    explicit LogExport(std::string bytes, FileSystem& fileSystem = realFileSystem())
        : LogExport(fileSystem) {
        adif = std::move(bytes);
        app.write("adif.txt", adif);
    }
    LogExport(const LogExport&) = delete;
    LogExport& operator=(const LogExport&) = delete;

    /// A click on the button of `layout`: the export of "adif.txt", with the stop signals held
    /// meanwhile as a window holds them.
    ExportReport run(Layout layout = Layout::Log2) {
        const StopSignals stopSignals;
        return exporter.exportCommand(layout, stopSignals.token());
    }
    /// The folder of the LOG2 bucket files.
    std::filesystem::path log2() const { return app.path() / "www" / "log2"; }
    /// What breaks the output promise in www/log2 (see the free function) for a LOG2 run of the
    /// log of records that reports `records` written; "" when it is kept.
    std::string promiseBroken(long records) const {
        return testing_support::promiseBroken(log2(), calls, records);
    }

    TempAppFolder app;
    std::vector<std::string> calls; // of the log of records, in input order
    std::string adif;               // the bytes of "adif.txt" as written
    Window frontEnd;
    Exporter exporter;

private:
    explicit LogExport(FileSystem& fileSystem)
        : frontEnd(makeWindow(app)), exporter(app.path(), frontEnd, fileSystem) {}

    static Window makeWindow(const TempAppFolder& folder) {
        if constexpr (std::is_constructible_v<Window, const TempAppFolder&>) {
            return Window(folder);
        } else {
            return Window();
        }
    }
};

} // namespace adif2trovak::testing_support

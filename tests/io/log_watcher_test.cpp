// The watcher of a log's folder, with the system's notifications: what it sees of the folder,
// a folder that goes, a stop signal in the middle of a wait.

#include "io/platform/file_system.hpp"
#include "io/platform/log_watcher.hpp"
#include "io/platform/stop_signals.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace adif2trovak {
namespace {

using namespace std::chrono_literals;
using testing_support::rec;
using testing_support::TempAppFolder;

// Appends `bytes` to a file with one write of the system.
void appendTo(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Changes of other entries of the folder are not the log's; a write of the log after them is,
// and the changes made while no one waited are not lost.
TEST(WatchWatcher, SeesOnlyItsFileAndKeepsChangesMadeBetweenWaits) {
    const TempAppFolder app;
    app.write("log.adi", "<EOH>\r\n");
    const StopSignals stopSignals;
    LogWatcher watcher(app.path() / "log.adi", stopSignals);
    app.write("other.adi", "x");
    app.write("www/log1/Q.txt", "x");
    appendTo(app.path() / "log.adi", rec("QQ1AA"));
    EXPECT_EQ(watcher.waitUntilSettled(50ms), LogWatcher::Wake::Settled);
}

#ifndef _WIN32
// A folder that goes leaves nothing to follow: the wait says so rather than sleep for ever.
// (Wine reports nothing when a watched folder is removed, so this is Linux's alone.)
TEST(WatchWatcher, AFolderRemovedEndsTheWatch) {
    const TempAppFolder app;
    app.write("logs/log.adi", "<EOH>\r\n");
    const StopSignals stopSignals;
    LogWatcher watcher(app.path() / "logs" / "log.adi", stopSignals);
    std::filesystem::remove_all(app.path() / "logs");
    // The log's own removal may come first, as a change.
    bool ended = false;
    for (int wait = 0; wait < 3 && !ended; ++wait) {
        try {
            watcher.waitUntilSettled(10ms);
        } catch (const FileFailure&) {
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
}

// A stop signal wakes a waiting watcher at once, without a timeout to end its sleep. (On
// Windows stop requests are console events: the command line's watch test sends them to the
// watching program.)
TEST(WatchWatcher, AStopSignalEndsTheWait) {
    const TempAppFolder app;
    const StopSignals stopSignals;
    LogWatcher watcher(app.path() / "log.adi", stopSignals);
    std::thread signaller([] {
        std::this_thread::sleep_for(100ms);
        std::raise(SIGINT);
    });
    EXPECT_EQ(watcher.waitUntilSettled(1h), LogWatcher::Wake::Stopped);
    signaller.join();
    EXPECT_EQ(stopSignals.caught(), SIGINT);
}
#endif

} // namespace
} // namespace adif2trovak

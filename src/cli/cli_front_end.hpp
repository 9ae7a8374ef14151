#pragma once

// The command line's front end of the run: the window's message boxes become lines on the
// error stream, its counter a progress line on a terminal.

#include "run/front_end.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace adif2trovak {

/// Writes `text` on the error stream, every line behind "adif2trovak-cli: ", in one write: a
/// log whose every record is rejected has a million messages. Empty lines are left out.
void writeMessage(std::ostream& err, std::string_view text);

/// The run's front end on the error stream. `quiet` keeps the failures alone; `progress`
/// (the stream is a terminal) shows the count of records as it grows, on one line.
class CliFrontEnd final : public FrontEnd {
public:
    CliFrontEnd(std::ostream& err, bool quiet, bool progress);

    /// The folder that the export now running writes: the end message names it where the
    /// window's box shows a placeholder.
    void setOutputFolder(std::filesystem::path folder) { m_outputFolder = std::move(folder); }

    std::string fileNameText() override { return {}; }
    std::string counterCaption() override { return m_caption; }
    void setCounterCaption(std::string_view caption) override { m_caption = caption; }
    void repaintCounter() override;
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override;
    void showEndMessage(std::string_view text) override;
    void showRecordError(const RecordErrorReport& report) override;

    /// A line of the program's own: a failure's cause, a usage error.
    void say(std::string_view text);
    /// A line of the program's own that informs (a folder made); left out with --quiet.
    void inform(std::string_view text);

private:
    void clearProgress();
    // A box's text as lines for the screen.
    static std::string screenLines(std::string_view text);

    std::ostream& m_err;
    std::filesystem::path m_outputFolder;
    bool m_quiet;
    bool m_progress;
    bool m_progressShown = false;
    std::string m_caption = "0";
    std::chrono::steady_clock::time_point m_lastProgress{};
};

} // namespace adif2trovak

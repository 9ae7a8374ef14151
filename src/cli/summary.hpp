#pragma once

// The summary on standard output: one line per export of a FILE and layout, in words, as
// tab-separated fields or as a JSON object; and the messages that name how an export ended.

#include "run/conversion_run.hpp"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace adif2trovak {

/// The forms of the summary (--summary).
enum class SummaryFormat {
    Text, // one line in words per export
    Tsv,  // one tab-separated line per export
    Json, // one JSON object per line per export
};

/// The input as the messages name it: the FILE as given, quoted, or standard input.
std::string inputName(const std::filesystem::path& file);

/// When an export of the watch ran and how long it took, for its summary line.
struct ExportTime {
    std::string localTime; // the local time it began, "2024-06-01 12:00:03"
    double seconds = 0;    // how long it took
};

/// The summary line of the export of `file` (as given) in `layout`, without its line end; with
/// `time`, the line tells it too: in the text form the local time before and the seconds
/// behind, in tsv two more fields, in json the keys time and seconds.
std::string summaryLine(SummaryFormat format, Layout layout, const std::filesystem::path& file,
                        const ExportReport& report, const ExportTime* time = nullptr);

/// How an export ended, in one word, as the machine-readable summaries and --then name it:
/// completed, no-header, failed, interrupted or not-opened.
const char* statusWord(const ExportReport& report);

/// The cause of a failed export in words: what failed, on which file or record, and why.
std::string causeText(const FailureCause& cause);

/// The message line of an export that did not complete: a stop, or the cause of its failure,
/// and, where the folder was left as it was, that its previous export stands.
std::string endedText(const ExportReport& report);

/// The text at the end of a log that no "<EOR>" ended, which no export converts.
std::string unfinishedText(const std::filesystem::path& file, const ExportReport& report);

/// Writes the summary lines on a stream. A line that cannot be written (standard output
/// closed, a reader gone, a full device) is told once through `failed`, and no more lines are
/// tried: a script that reads them would miss exports.
class SummaryWriter {
public:
    SummaryWriter(std::ostream& out, SummaryFormat format,
                  std::function<void(std::string_view)> failed);

    SummaryFormat format() const { return m_format; }

    /// The line of one export; `time` as summaryLine takes it.
    void writeExport(Layout layout, const std::filesystem::path& file, const ExportReport& report,
                     const ExportTime* time = nullptr);
    /// The line of a look of the watch, at the local time `localTime`, that found `file` not to
    /// be exported now, for the reason `why` in words: status not-exported.
    void writeNotExported(const std::filesystem::path& file, std::string_view why,
                          std::string_view localTime);
    /// A line as it is (the text form's page line).
    void writeLine(std::string_view line);
    /// Whether every line so far was written.
    bool written() const { return m_written; }

private:
    std::ostream& m_out;
    SummaryFormat m_format;
    std::function<void(std::string_view)> m_failed;
    bool m_written = true;
};

} // namespace adif2trovak

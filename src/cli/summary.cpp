/*
 * Turns each export's ExportReport into a one-line summary for standard output, as text,
 * tab-separated fields or a JSON object, and builds the cause lines used for standard error.
 * summaryLine picks textSummary or machineSummary and adds the export time when one is given.
 * SummaryWriter writes and flushes each line; after its first failed write it writes no more and
 * reports that failure once through its callback. statusWord, reasonOf and errorTally give the
 * parts that the formats share.
 */
#include "cli/summary.hpp"

#include "cli/escaping.hpp"
#include "io/platform/file_system.hpp"
#include "io/text/code_page.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace adif2trovak {

namespace {

const char* layoutName(Layout layout) {
    return layout == Layout::Log1 ? "LOG1: " : "LOG2: ";
}

// The record-error tally, each code with its count as `pair(code, count)` gives it, separated
// by `separator`; empty when no record was rejected.
template <typename Pair>
std::string errorTally(const ExportReport& report, std::string_view separator, Pair pair) {
    std::string tally;
    // Each code becomes one entry: a code 20 counted for 3 records gives "20:3" in TSV, "\"20\":3"
    // in JSON and "3 x Error - 20" in text.
    for (const auto& [code, records] : report.recordErrors.counted()) {
        tally.append(tally.empty() ? "" : separator)
            .append(pair(std::to_string(code), std::to_string(records)));
    }
    return tally;
}

// Why an export did not complete, for the summaries: the system's reason when its cause has one
// ("No space left on device"), else the cause in words ("another export is running in the
// output folder"); empty after a completed export.
std::string reasonOf(const ExportReport& report) {
    if (report.outcome == ExportOutcome::Completed) {
        return {};
    }
    // A system error number is preferred to the stored words whenever it is not 0.
    return report.failure.errorNumber != 0 ? reasonText(report.failure.errorNumber)
                                           : report.failure.what;
}

// The machine-readable summary line of one export: the input as given, the layout, the output
// folder, the status word, the records written, the bucket files, the record-error tally, the
// bytes of a cut tail that were not converted and the reason of a failure.
std::string machineSummary(SummaryFormat format, Layout layout, const std::filesystem::path& file,
                           const ExportReport& report) {
    const std::string input = pathUtf8(file);
    const std::string folder = pathUtf8(report.outputFolder);
    const char* layoutText = layout == Layout::Log1 ? "log1" : "log2";
    const std::string unconverted = std::to_string(report.unfinishedBytes);
    if (format == SummaryFormat::Tsv) {
        const std::string tally =
            errorTally(report, ",", [](const std::string& code, const std::string& count) {
                return code + ":" + count;
            });
        // Nine fields: input, layout, folder, status, records, bucket files, error tally,
        // unconverted bytes, reason. The texts that may hold any character go through tsvField;
        // the tally and the reason are empty fields when there is nothing to report.
        return tsvField(input) + '\t' + layoutText + '\t' + tsvField(folder) + '\t' +
               statusWord(report) + '\t' + std::to_string(report.recordsWritten) + '\t' +
               std::to_string(report.bucketFiles) + '\t' + tally + '\t' + unconverted + '\t' +
               tsvField(reasonOf(report));
    }
    const std::string errors =
        errorTally(report, ",", [](const std::string& code, const std::string& count) {
            return "\"" + code + "\":" + count;
        });
    // Record-error codes are keys of a JSON object and so are quoted; the counts and other numbers
    // are not.
    return "{\"input\":" + jsonString(input) + ",\"layout\":\"" + layoutText +
           "\",\"outputFolder\":" + jsonString(folder) + ",\"status\":\"" + statusWord(report) +
           "\",\"records\":" + std::to_string(report.recordsWritten) +
           ",\"bucketFiles\":" + std::to_string(report.bucketFiles) + ",\"recordErrors\":{" +
           errors + "},\"unconverted\":" + unconverted +
           ",\"reason\":" + jsonString(reasonOf(report)) + "}";
}

// How an export that did not complete ended, for the text summary: " (no <EOH> header)",
// " (the run failed: No space left on device)"; empty after a completed export.
std::string endingText(const ExportReport& report) {
    switch (report.outcome) {
    case ExportOutcome::NoHeader:
        return " (no <EOH> header)";
    case ExportOutcome::MinimalImport:
    case ExportOutcome::ImportError:
        return " (the run failed: " + reasonOf(report) + ")";
    case ExportOutcome::Interrupted:
        return " (the run was interrupted)";
    // A FileNameError line is built in textSummary before this is reached.
    case ExportOutcome::FileNameError:
    case ExportOutcome::Completed:
        break;
    }
    return {};
}

std::string textSummary(Layout layout, const std::filesystem::path& file,
                        const ExportReport& report) {
    std::string line = layoutName(layout);
    if (report.outcome == ExportOutcome::FileNameError) {
        // The same reason as the cause line; a file that opens but may not be read is refused.
        const bool refused = report.failure.kind == FailureKind::InputNotRead;
        return line + "nothing written, " + quoted(file) +
               (refused ? " is refused: " + report.failure.what : std::string(" cannot be opened"));
    }
    // When the previous export is kept, no counts are shown, as nothing of this run was published.
    if (report.previousExportKept) {
        return line + "nothing published from " + inputName(file) + ", " +
               quoted(report.outputFolder) + " keeps its previous export" + endingText(report);
    }
    const auto counted = [](std::int64_t count, const char* noun) {
        // Only a count of exactly 1 stays singular: 1 gives "1 record", 0 and 2 give "0 records"
        // and "2 records".
        return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    };
    line += counted(report.recordsWritten, "record") + " written to " +
            counted(report.bucketFiles, "bucket file") + " in " +
            printable(pathUtf8(report.outputFolder)) + " from " + inputName(file);
    const std::string errors =
        errorTally(report, ", ", [](const std::string& code, const std::string& count) {
            return count + " x Error - " + code;
        });
    if (!errors.empty()) {
        line += "; record errors: " + errors;
    }
    if (report.unfinishedBytes != 0) {
        line += "; " + counted(static_cast<std::int64_t>(report.unfinishedBytes), "byte") +
                " at the end not converted (no <EOR>)";
    }
    return line + endingText(report);
}

// The cause of an export that a stop signal ended, and what its folder holds.
std::string interruptedText(const ExportReport& report) {
    std::string text = report.failure.what + "; " + quoted(report.outputFolder);
    if (report.previousExportKept) {
        return text + " keeps its previous export";
    }
    if (report.recordsWritten == 0) {
        return text + " holds no record";
    }
    // With 42 records written the line ends "holds records 1 to 42".
    return text + " holds records 1 to " + std::to_string(report.recordsWritten);
}

} // namespace

const char* statusWord(const ExportReport& report) {
    switch (report.outcome) {
    case ExportOutcome::FileNameError:
        return "not-opened";
    case ExportOutcome::Completed:
        return "completed";
    case ExportOutcome::NoHeader:
        return "no-header";
    case ExportOutcome::MinimalImport:
    case ExportOutcome::ImportError:
        return "failed";
    case ExportOutcome::Interrupted:
        return "interrupted";
    }
    // Reached only for a value outside the listed outcomes.
    return "failed";
}

std::string inputName(const std::filesystem::path& file) {
    // Only the path "-" itself stands for standard input.
    return file == "-" ? std::string("standard input") : quoted(file);
}

std::string summaryLine(SummaryFormat format, Layout layout, const std::filesystem::path& file,
                        const ExportReport& report, const ExportTime* time) {
    std::string line = format == SummaryFormat::Text ? textSummary(layout, file, report)
                                                     : machineSummary(format, layout, file, report);
    if (time == nullptr) {
        return line;
    }
    char seconds[32];
    // "%.3f" rounds to milliseconds, 1.23456 giving "1.235"; snprintf never writes past the
    // buffer.
    std::snprintf(seconds, sizeof seconds, "%.3f", time->seconds);
    switch (format) {
    case SummaryFormat::Text:
        return time->localTime + " " + line + "; " + seconds + " s";
    case SummaryFormat::Tsv:
        return line + '\t' + time->localTime + '\t' + seconds;
    case SummaryFormat::Json:
        // Drops the closing '}' of the JSON object so that the time fields go inside it.
        line.pop_back();
        return line + ",\"time\":" + jsonString(time->localTime) + ",\"seconds\":" + seconds + "}";
    }
    return line;
}

std::string causeText(const FailureCause& cause) {
    // A bad bucket character is named with its record number and call instead of a file and a
    // system reason.
    if (cause.kind == FailureKind::BadBucketCharacter) {
        const std::string character(1, cause.bucket);
        std::string text = "record ";
        text.append(std::to_string(cause.recordNumber)).append(" (").append(screenText(cause.call));
        text.append("): the bucket character '").append(screenText(character));
        return text.append("' cannot name a file");
    }
    std::string text = cause.what;
    // The file and the system's reason are added only when the cause has them.
    if (!cause.file.empty()) {
        text.append(" ").append(quoted(cause.file));
    }
    if (cause.errorNumber != 0) {
        text.append(": ").append(reasonText(cause.errorNumber));
    }
    return text;
}

std::string endedText(const ExportReport& report) {
    // A stopped export says what its folder holds; any other says its cause and, when so, that the
    // previous export is kept.
    if (report.outcome == ExportOutcome::Interrupted) {
        return interruptedText(report);
    }
    std::string text = causeText(report.failure);
    if (report.previousExportKept) {
        text.append("; ").append(quoted(report.outputFolder)).append(" keeps its previous export");
    }
    return text;
}

std::string unfinishedText(const std::filesystem::path& file, const ExportReport& report) {
    // One byte gives "1 byte", any other count "bytes".
    return inputName(file) + ": " + std::to_string(report.unfinishedBytes) +
           (report.unfinishedBytes == 1 ? " byte" : " bytes") + " from byte " +
           std::to_string(report.unfinishedFrom) +
           " to the end hold no complete record (no <EOR>) and were not converted";
}

SummaryWriter::SummaryWriter(std::ostream& out, SummaryFormat format,
                             std::function<void(std::string_view)> failed)
    : m_out(out), m_format(format), m_failed(std::move(failed)) {}

void SummaryWriter::writeExport(Layout layout, const std::filesystem::path& file,
                                const ExportReport& report, const ExportTime* time) {
    writeLine(summaryLine(m_format, layout, file, report, time));
}

void SummaryWriter::writeNotExported(const std::filesystem::path& file, std::string_view why,
                                     std::string_view localTime) {
    const std::string input = pathUtf8(file);
    // Each format keeps the columns of an export line with its time: the TSV line has eleven
    // fields, with empty layout, folder and tally, zeros for the counts and "0.000" seconds.
    switch (m_format) {
    case SummaryFormat::Text:
        writeLine(std::string(localTime) + " not exported: " + std::string(why));
        break;
    case SummaryFormat::Tsv:
        writeLine(tsvField(input) + "\t\t\tnot-exported\t0\t0\t\t0\t" + tsvField(why) + '\t' +
                  std::string(localTime) + "\t0.000");
        break;
    case SummaryFormat::Json:
        writeLine("{\"input\":" + jsonString(input) + ",\"status\":\"not-exported\",\"reason\":" +
                  jsonString(why) + ",\"time\":" + jsonString(localTime) + "}");
        break;
    }
}

void SummaryWriter::writeLine(std::string_view line) {
    // Once a write has failed, the flag stays false and later lines are dropped, so the failure is
    // reported only once.
    if (!m_written) {
        return;
    }
    // Cleared so that an errno left by earlier code is not reported as the reason.
    errno = 0;
    // Flushed per line, so a reader sees each export's line as it is written, and a closed
    // standard output shows at this write.
    m_out << line << '\n' << std::flush;
    if (!m_out) {
        m_written = false;
        m_failed("cannot write the summary to standard output" +
                 (errno != 0 ? ": " + reasonText(errno) : std::string()));
    }
}

} // namespace adif2trovak

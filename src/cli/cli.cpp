#include "cli/cli.hpp"

#include "adif2trovak_version.hpp"
#include "cli/watch.hpp"
#include "io/code_page.hpp"
#include "io/folder_identity.hpp"
#include "io/stop_signals.hpp"
#include "output/lookup_page.hpp"
#include "run/exporter.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <optional>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

namespace adif2trovak {

namespace {

constexpr std::string_view kPrefix = "adif2trovak-cli: ";

constexpr const char* kUsage =
    "Usage: adif2trovak-cli [OPTIONS] FILE...\n"
    "\n"
    "Converts each ADIF log FILE into the fixed-width text files of the Trovak Internet Log,\n"
    "below the folder that holds FILE (the app folder of that log):\n"
    "  www/log1  one file per first character of the single call (QQ7ZZZ for SV8/QQ7ZZZ), as\n"
    "            the window's \"LOG1 as CALL\"\n"
    "  www/log2  the same, filed by the call as logged, as \"LOG2 as DXC\"\n"
    "Each export deletes the .txt files of its folder once FILE is known to be a log (a line\n"
    "follows its <EOH> header): a FILE without <EOH>, an empty one, or one that ends on its\n"
    "header's line leaves every old file as it was. FILE is an ordinary path, relative to the\n"
    "working directory or absolute. Several FILEs are converted one after the other, each into\n"
    "its own folder; two FILEs that would write into the same folder are refused.\n"
    "FILE '-' is standard input; it, a pipe, a FIFO, <(...) or /dev/stdin is read to its end\n"
    "into a temporary file (in $TMPDIR, else /tmp; removed at the end) and converted from\n"
    "there. Standard input, and a FILE below /dev or /proc, need --dir: nothing is written\n"
    "below those folders.\n"
    "\n"
    "Options:\n"
    "  --layout log1|log2|both  the layouts to write (default: both, log1 first)\n"
    "  --dir FOLDER             write below FOLDER instead of the folder that holds FILE\n"
    "  --atomic                 write each bucket file under another name and put them all in\n"
    "                           place only once the whole log has been read: a web server\n"
    "                           serving the folder finds the previous export or the new one,\n"
    "                           each file whole, at every moment; after any failure the\n"
    "                           folder holds the previous export as it was\n"
    "  -q, --quiet              print only failures and the summary\n"
    "  --summary text|tsv|json  the form of the summary on standard output, one line per\n"
    "                           export of a FILE and layout asked: text (default) in words;\n"
    "                           tsv with the fields FILE, layout, output folder, status,\n"
    "                           records, bucket files, record errors (\"code:count,...\"),\n"
    "                           unconverted and reason separated by tabs (a backslash\n"
    "                           doubled, other bytes that are no printable UTF-8 as \\xNN);\n"
    "                           json, one object a line with the keys input, layout,\n"
    "                           outputFolder, status, records, bucketFiles, recordErrors\n"
    "                           ({\"code\": count}), unconverted and reason. The status is\n"
    "                           completed, no-header, failed, interrupted or not-opened;\n"
    "                           unconverted is the bytes behind the last <EOR> that a cut\n"
    "                           left without one (0 for none); reason is why an export did\n"
    "                           not complete: the system's reason (\"Permission denied\",\n"
    "                           \"No space left on device\") or, where it gave none, the\n"
    "                           cause in words; empty when it completed\n"
    "  --page[=NAME]            also write the lookup page www/NAME (default index.html),\n"
    "                           where visitors type a call and see its contacts; a file of\n"
    "                           that name that this program did not write stops the command\n"
    "                           before any export and is left as it is\n"
    "  --page-times             show the time of each contact on the lookup page\n"
    "  --watch                  after the export, follow the one FILE: each time its logger\n"
    "                           has changed it and left it quiet for the settle time, export\n"
    "                           it again, atomic (a web server finds the previous export or\n"
    "                           the new one, whole), and print one line: the time, records,\n"
    "                           bucket files and seconds taken. A log that ends inside a\n"
    "                           record is being written: it is left until it changes again\n"
    "                           (an end marker such as <APP_LoTW_EOF> is no record).\n"
    "                           SIGINT or SIGTERM ends the watch between exports (status 0)\n"
    "                           once the first export has published every layout asked;\n"
    "                           one before that names the layouts not published, and one\n"
    "                           that comes during an export stops that export and its\n"
    "                           folder keeps the export before (both status 128+N)\n"
    "  --settle SECONDS         the settle time of --watch (default 2; 0.5 is half a second)\n"
    "  --max-wait SECONDS       the longest --watch waits for quiet (default 30): a log that\n"
    "                           keeps changing is exported all the same once that long has\n"
    "                           passed since its first change not exported, as soon as it\n"
    "                           ends with a whole record\n"
    "  -h, --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "  --                       end of the options: every later argument is a FILE\n"
    "\n"
    "Every message the window would show is printed on standard error, each line starting with\n"
    "\"adif2trovak-cli: \"; a record that the checks reject is named with its number and call,\n"
    "e.g. \"record 12 (QQ1AA): Error - 20\", and is still written. A failure names its cause:\n"
    "the file and the system's reason, or the record and call whose first character cannot\n"
    "name a bucket file, and says when the folder keeps its previous export (an atomic export\n"
    "that failed or was stopped publishes nothing). A summary line per export goes to\n"
    "standard output. Text behind the last <EOR> of a log is named with its size and place\n"
    "(\"'x.adi': 312 bytes from byte 1024 to the end hold no complete record (no <EOR>) and\n"
    "were not converted\"), even with --quiet, and in the summary; the exit status stays that\n"
    "of the exports. Text that begins no record (line ends, words, end markers such as\n"
    "<APP_LoTW_EOF>) is not named.\n"
    "\n"
    "Exit status:\n"
    "  0  every export read its whole file after a header\n"
    "  1  a file cannot be opened or has no <EOH>, a run failed, the --dir folder cannot be\n"
    "     used, or the summary cannot be written (standard output closed, its reader gone:\n"
    "     told once on standard error; the exports still run)\n"
    "  2  usage error (two FILEs, or both layouts, that would write into one folder too)\n"
    "  128+N  signal N (SIGINT, SIGTERM, SIGHUP) stopped it; the folder being written holds\n"
    "     the first records of its log, each line whole, or its previous export, as the\n"
    "     message says\n";

// The length of the printable UTF-8 character at the start of `text`; 0 when it starts with a
// control character (C0, DEL, C1) or with bytes that are not a well-formed character.
std::size_t printableCharacter(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return lead >= 32 && lead != 127 ? 1 : 0;
    }
    // The lengths and the least code point of each length, so that no overlong form passes.
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | (byte(i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    const bool c1 = codePoint >= 0x80 && codePoint <= 0x9F;
    if (codePoint < least || codePoint > 0x10FFFF || surrogate || c1) {
        return 0;
    }
    return length;
}

// Text for the screen: every byte that is not part of a printable UTF-8 character (control
// characters C0, DEL and C1, and bytes that are not UTF-8 at all, such as a raw 0x9B, which
// some terminals take for the start of a control sequence) is shown as \xNN, so a call or a
// file name can never steer the terminal. A C1 character is shown by its code (\x9b for
// U+009B); other characters go out as they are.
std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = printableCharacter(text.substr(i));
        if (length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        auto shown = static_cast<unsigned char>(text[i]);
        std::size_t taken = 1;
        if (shown == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            shown = static_cast<unsigned char>(text[i + 1]);
            taken = 2;
        }
        out += "\\x";
        out += kHex[shown >> 4];
        out += kHex[shown & 15];
        i += taken;
    }
    return out;
}

// A file name as the messages show it: quoted, so spaces and an empty name show.
std::string quoted(const std::filesystem::path& file) {
    std::string text = "'";
    return text.append(printable(pathUtf8(file))).append("'");
}

// 8-bit text of the run for the screen.
std::string screenText(std::string_view text) {
    return printable(systemTextToUtf8(text));
}

// Writes `text` on the error stream, every line behind the prefix, in one write: a log whose
// every record is rejected has a million messages. Empty lines are left out.
void writeMessage(std::ostream& err, std::string_view text) {
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            lines.append(kPrefix).append(text.substr(start, end - start)) += '\n';
        }
        start = end + 1;
    }
    err.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    err.flush();
}

class CliFrontEnd final : public FrontEnd {
public:
    CliFrontEnd(std::ostream& err, bool quiet, bool progress)
        : m_err(err), m_quiet(quiet), m_progress(progress && !quiet) {}

    /// The folder that the export now running writes: the end message names it where the
    /// window's box shows a placeholder.
    void setOutputFolder(std::filesystem::path folder) { m_outputFolder = std::move(folder); }

    std::string fileNameText() override { return {}; }
    std::string counterCaption() override { return m_caption; }
    void setCounterCaption(std::string_view caption) override { m_caption = caption; }
    void repaintCounter() override {
        if (!m_progress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastProgress < std::chrono::milliseconds(200)) {
            return;
        }
        m_lastProgress = now;
        m_err << "\r" << kPrefix << m_caption.substr(m_caption.find_first_not_of(' ')) << " records"
              << std::flush;
        m_progressShown = true;
    }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> /*title*/) override {
        // Quiet keeps the failures: every box but the end message, which informs.
        if (m_quiet && (style & MB_ICONINFORMATION) != 0) {
            return;
        }
        std::string lines;
        for (const char c : text) {
            // Message boxes separate lines by CR LF.
            if (c != '\r') {
                lines += c;
            }
        }
        // The message itself is the system's text, word for word; only the screen form of
        // its bytes changes, line by line.
        std::string shown;
        std::size_t start = 0;
        while (start <= lines.size()) {
            const std::size_t end = std::min(lines.find('\n', start), lines.size());
            shown += screenText(std::string_view(lines).substr(start, end - start)) + '\n';
            start = end + 1;
        }
        // The window's end box names no real folder, and both layouts whichever ran.
        static constexpr std::string_view kPlaceholder = "[...\\www\\log1 and log2]";
        if (const std::size_t at = shown.find(kPlaceholder);
            at != std::string::npos && !m_outputFolder.empty()) {
            shown.replace(at, kPlaceholder.size(), quoted(m_outputFolder));
        }
        say(shown);
    }
    void showRecordError(const RecordErrorReport& report) override {
        if (m_quiet) {
            return;
        }
        say("record " + std::to_string(report.recordNumber) + " (" +
            (report.call.empty() ? std::string("no call") : screenText(report.call)) +
            "): Error - " + std::to_string(report.code));
    }

    /// A line of the program's own: a failure's cause, a usage error.
    void say(std::string_view text) {
        clearProgress();
        writeMessage(m_err, text);
    }

private:
    void clearProgress() {
        if (m_progressShown) {
            m_err << "\r\x1b[K";
            m_progressShown = false;
        }
    }

    std::ostream& m_err;
    std::filesystem::path m_outputFolder;
    bool m_quiet;
    bool m_progress;
    bool m_progressShown = false;
    std::string m_caption = "0";
    std::chrono::steady_clock::time_point m_lastProgress{};
};

const char* layoutName(Layout layout) {
    return layout == Layout::Log1 ? "LOG1: " : "LOG2: ";
}

// The input as the summary names it: the FILE as given, quoted, or standard input.
std::string inputName(const std::filesystem::path& file) {
    return file == "-" ? std::string("standard input") : quoted(file);
}

// How an export ended, in one word for the machine-readable summaries.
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
    return "failed";
}

// The record-error tally as "code:count" pairs separated by commas ("1:2,20:1"); empty when
// no record was rejected.
std::string errorTally(const ExportReport& report) {
    std::string tally;
    for (std::size_t code = 0; code < report.recordErrors.size(); ++code) {
        if (report.recordErrors[code] != 0) {
            tally += (tally.empty() ? "" : ",") + std::to_string(code) + ":" +
                     std::to_string(report.recordErrors[code]);
        }
    }
    return tally;
}

// A field of a tab-separated line: a backslash is doubled, and every byte that is not part of
// a printable UTF-8 character (a tab and a line end among them) is shown as \xNN, so that the
// field holds no tab or line end and reads back unambiguously.
std::string tsvField(std::string_view text) {
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (c == '\\') {
            doubled += c;
        }
    }
    return printable(doubled);
}

// `text` as a JSON string, quotes included. Printable UTF-8 goes as it is; control characters
// (C0, DEL, C1) are \u escapes; a byte that is not UTF-8 at all (a file name in another
// encoding) is \udcNN, the lone surrogate that tools such as Python's surrogateescape map back
// to that byte.
std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escape = [](std::string& out, unsigned code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(code >> shift) & 15];
        }
    };
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (const std::size_t length = printableCharacter(text.substr(i)); length != 0) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
            }
            out.append(text.substr(i, length));
            i += length;
        } else if (byte < 0x80) {
            escape(out, byte);
            ++i;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            escape(out, static_cast<unsigned char>(text[i + 1])); // a C1 control character
            i += 2;
        } else {
            escape(out, 0xDC00 + byte);
            ++i;
        }
    }
    return out + "\"";
}

// The forms of the summary (--summary).
enum class SummaryFormat {
    Text, // one line in words per export
    Tsv,  // one tab-separated line per export
    Json, // one JSON object per line per export
};

// Why an export did not complete, for the summaries: the system's reason when its cause has one
// ("No space left on device"), else the cause in words ("another export is running in the
// output folder"); empty after a completed export.
std::string reasonOf(const ExportReport& report) {
    if (report.outcome == ExportOutcome::Completed) {
        return {};
    }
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
        return tsvField(input) + '\t' + layoutText + '\t' + tsvField(folder) + '\t' +
               statusWord(report) + '\t' + std::to_string(report.recordsWritten) + '\t' +
               std::to_string(report.bucketFiles) + '\t' + errorTally(report) + '\t' + unconverted +
               '\t' + tsvField(reasonOf(report));
    }
    std::string errors;
    for (std::size_t code = 0; code < report.recordErrors.size(); ++code) {
        if (report.recordErrors[code] != 0) {
            errors += (errors.empty() ? "\"" : ",\"") + std::to_string(code) +
                      "\":" + std::to_string(report.recordErrors[code]);
        }
    }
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
    case ExportOutcome::FileNameError:
    case ExportOutcome::Completed:
        break;
    }
    return {};
}

std::string summary(Layout layout, const std::filesystem::path& file, const ExportReport& report) {
    std::string line = layoutName(layout);
    if (report.outcome == ExportOutcome::FileNameError) {
        // The same reason as the cause line; a file that opens but may not be read is refused.
        const bool opens =
            report.failure.what != "cannot open the ADIF file" && !report.failure.what.empty();
        return line + "nothing written, " + quoted(file) +
               (opens ? " is refused: " + report.failure.what : std::string(" cannot be opened"));
    }
    if (report.previousExportKept) {
        return line + "nothing published from " + inputName(file) + ", " +
               quoted(report.outputFolder) + " keeps its previous export" + endingText(report);
    }
    const auto counted = [](std::int64_t count, const char* noun) {
        return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    };
    line += counted(report.recordsWritten, "record") + " written to " +
            counted(report.bucketFiles, "bucket file") + " in " +
            printable(pathUtf8(report.outputFolder)) + " from " + inputName(file);
    std::string errors;
    for (std::size_t code = 0; code < report.recordErrors.size(); ++code) {
        if (report.recordErrors[code] != 0) {
            errors += (errors.empty() ? "" : ", ") + std::to_string(report.recordErrors[code]) +
                      " x Error - " + std::to_string(code);
        }
    }
    if (!errors.empty()) {
        line += "; record errors: " + errors;
    }
    if (report.unfinishedBytes != 0) {
        line += "; " + counted(static_cast<std::int64_t>(report.unfinishedBytes), "byte") +
                " at the end not converted (no <EOR>)";
    }
    return line + endingText(report);
}

// The cause of a failed export in words: what failed, on which file or record, and why.
std::string causeText(const FailureCause& cause) {
    if (cause.recordNumber != 0) {
        const std::string character(1, cause.bucket);
        std::string text = "record ";
        text.append(std::to_string(cause.recordNumber)).append(" (").append(screenText(cause.call));
        text.append("): the bucket character '").append(screenText(character));
        return text.append("' cannot name a file");
    }
    std::string text = cause.what;
    if (!cause.file.empty()) {
        text.append(" ").append(quoted(cause.file));
    }
    if (cause.errorNumber != 0) {
        text.append(": ").append(reasonText(cause.errorNumber));
    }
    return text;
}

struct Options {
    std::vector<Layout> layouts = {Layout::Log1, Layout::Log2};
    std::optional<std::filesystem::path> folder;
    std::vector<std::filesystem::path> files;
    bool quiet = false;
    bool atomic = false;
    std::optional<std::string> pageName; // --page: the lookup page's file name in www
    bool pageTimes = false;
    SummaryFormat summary = SummaryFormat::Text;      // --summary
    bool watch = false;                               // --watch: follow the log
    std::optional<std::chrono::milliseconds> settle;  // --settle SECONDS
    std::optional<std::chrono::milliseconds> maxWait; // --max-wait SECONDS
};

// What the command line asks for, or the line of a usage error.
struct Parsed {
    enum class Action { Convert, Help, Version, UsageError } action = Action::Convert;
    Options options;
    std::string usageError;
};

Parsed parse(const std::vector<std::string>& args) {
    Parsed parsed;
    Options& options = parsed.options;
    const auto usageError = [&](std::string why) {
        parsed.action = Parsed::Action::UsageError;
        parsed.usageError = std::move(why);
        return parsed;
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(utf8Path(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        const bool takesValue = arg == "--layout" || arg == "--dir" || arg == "--settle" ||
                                arg == "--max-wait" || arg == "--summary";
        if (inlineValue && !takesValue && arg != "--page") {
            return usageError("option '" + arg + "' takes no value");
        }
        std::optional<std::string> value = inlineValue;
        if (takesValue && !value && i + 1 < args.size()) {
            value = args[++i];
        }
        if (arg == "--help" || arg == "-h") {
            parsed.action = Parsed::Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = Parsed::Action::Version;
            return parsed;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--atomic") {
            options.atomic = true;
        } else if (arg == "--layout") {
            if (value == "log1") {
                options.layouts = {Layout::Log1};
            } else if (value == "log2") {
                options.layouts = {Layout::Log2};
            } else if (value == "both") {
                options.layouts = {Layout::Log1, Layout::Log2};
            } else {
                return usageError("option '--layout' takes log1, log2 or both");
            }
        } else if (arg == "--dir") {
            if (!value || value->empty()) {
                return usageError("option '--dir' takes a FOLDER");
            }
            options.folder = utf8Path(*value);
        } else if (arg == "--page") {
            options.pageName = inlineValue.value_or(std::string(kDefaultLookupPageName));
            if (!isLookupPageName(*options.pageName)) {
                return usageError("option '--page' takes a file NAME in www, not a path");
            }
        } else if (arg == "--summary") {
            if (value == "text") {
                options.summary = SummaryFormat::Text;
            } else if (value == "tsv") {
                options.summary = SummaryFormat::Tsv;
            } else if (value == "json") {
                options.summary = SummaryFormat::Json;
            } else {
                return usageError("option '--summary' takes text, tsv or json");
            }
        } else if (arg == "--page-times") {
            options.pageTimes = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--settle") {
            options.settle = settleTime(value.value_or(""));
            if (!options.settle) {
                return usageError("option '--settle' takes SECONDS from 0 to 3600");
            }
        } else if (arg == "--max-wait") {
            options.maxWait = settleTime(value.value_or(""));
            if (!options.maxWait) {
                return usageError("option '--max-wait' takes SECONDS from 0 to 3600");
            }
        } else {
            return usageError("unknown option '" + printable(arg) + "'");
        }
    }
    if (options.files.empty()) {
        return usageError("no FILE given");
    }
    if (options.pageTimes && !options.pageName) {
        return usageError("option '--page-times' goes with '--page'");
    }
    if (options.watch && options.files.size() != 1) {
        return usageError("option '--watch' follows one FILE");
    }
    if (options.settle && !options.watch) {
        return usageError("option '--settle' goes with '--watch'");
    }
    if (options.maxWait && !options.watch) {
        return usageError("option '--max-wait' goes with '--watch'");
    }
    return parsed;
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
    return text + " holds records 1 to " + std::to_string(report.recordsWritten);
}

// The message line of an export that did not complete: a stop, or the cause of its failure,
// and, where the folder was left as it was, that its previous export stands.
std::string endedText(const ExportReport& report) {
    if (report.outcome == ExportOutcome::Interrupted) {
        return interruptedText(report);
    }
    std::string text = causeText(report.failure);
    if (report.previousExportKept) {
        text.append("; ").append(quoted(report.outputFolder)).append(" keeps its previous export");
    }
    return text;
}

// The text at the end of a log that no "<EOR>" ended, which no export converts.
std::string unfinishedText(const std::filesystem::path& file, const ExportReport& report) {
    return inputName(file) + ": " + std::to_string(report.unfinishedBytes) +
           (report.unfinishedBytes == 1 ? " byte" : " bytes") + " from byte " +
           std::to_string(report.unfinishedFrom) +
           " to the end hold no complete record (no <EOR>) and were not converted";
}

// The app folder of `file`: `folder` when given, else the folder that holds the file; as the
// file system knows it, symbolic links resolved, so that two names of one folder are one.
std::filesystem::path appFolderOf(const std::filesystem::path& file,
                                  const std::optional<std::filesystem::path>& folder) {
    auto absolute = absolutePath(folder ? *folder : file);
    if (!folder) {
        absolute = absolute.parent_path();
    }
    std::error_code error;
    const auto real = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute : real;
}

// One output folder that an export of a FILE writes.
struct Destination {
    std::size_t fileIndex;
    std::filesystem::path folder;
    std::optional<FolderIdentity> identity;
};

// Why two exports of one command line would write one folder, or nothing when they would not.
// An export empties its folder first, so the second would lose the first one's files.
std::optional<std::string> sharedFolder(const Destination& first, const Destination& second,
                                        const Options& options,
                                        const std::vector<std::filesystem::path>& appFolders) {
    const std::filesystem::path& firstApp = appFolders[first.fileIndex];
    const std::filesystem::path& secondApp = appFolders[second.fileIndex];
    const bool oneFolder = first.identity && second.identity ? *first.identity == *second.identity
                                                             : first.folder == second.folder;
    if (first.fileIndex != second.fileIndex && firstApp == secondApp) {
        return quoted(options.files[first.fileIndex]) + " and " +
               quoted(options.files[second.fileIndex]) + " would both write below " +
               quoted(firstApp / "www") + "; give one at a time";
    }
    if (!oneFolder) {
        return std::nullopt;
    }
    if (first.fileIndex == second.fileIndex) {
        return quoted(first.folder) + " and " + quoted(second.folder) +
               " are one folder (through a link): the LOG2 files would replace the LOG1 files; "
               "give one --layout";
    }
    return quoted(options.files[first.fileIndex]) + " and " +
           quoted(options.files[second.fileIndex]) +
           " would both write into one folder: " + quoted(first.folder) + " and " +
           quoted(second.folder) + " are the same (through a link); give one at a time";
}

// The lookup page of an app folder's www folder.
std::filesystem::path pageFileOf(const std::filesystem::path& appFolder, const Options& options) {
    return outputFolder(appFolder, Layout::Log1).parent_path() / utf8Path(*options.pageName);
}

// Why the lookup page was not written, in words.
std::string pageProblemText(const LookupPageProblem& problem) {
    std::string text = problem.kind == LookupPageProblem::Kind::Foreign
                           ? quoted(problem.error.file) + " is not a lookup page of adif2trovak"
                           : "cannot write the lookup page " + quoted(problem.error.file);
    if (problem.error.errorNumber != 0) {
        text.append(": ").append(reasonText(problem.error.errorNumber));
    }
    return text;
}

// FILE "-": the log comes on standard input.
bool isStandardInput(const std::filesystem::path& file) {
    return file == "-";
}

// Whether FILE is a stream, whose text has no size until it ends: standard input, a pipe, a
// FIFO, a terminal or another special file (/dev/stdin and <(...) name one of these).
bool isStream(const std::filesystem::path& file) {
    if (isStandardInput(file)) {
        return true;
    }
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    using Type = std::filesystem::file_type;
    return !error && type != Type::regular && type != Type::directory && type != Type::not_found;
}

// Whether `folder` (absolute) is /dev, /proc or /sys or lies below one: the system's own
// folders, where no bucket file may go.
bool isSystemFolder(const std::filesystem::path& folder) {
    if (folder.has_root_name()) {
        return false; // a drive or share of Windows, where these names mean nothing
    }
    const auto first = std::next(folder.begin());
    return folder.has_root_directory() && first != folder.end() &&
           (*first == "dev" || *first == "proc" || *first == "sys");
}

// The usage error of a FILE whose app folder cannot be its own folder; nothing when it can.
std::optional<std::string> needsDir(const std::filesystem::path& file, const Options& options) {
    if (options.folder) {
        return std::nullopt;
    }
    if (isStandardInput(file)) {
        return std::string("standard input ('-') has no folder: give the folder to write below "
                           "with --dir FOLDER");
    }
    std::error_code error;
    const auto absolute = std::filesystem::absolute(file, error).parent_path();
    if (isSystemFolder(absolute) || isSystemFolder(appFolderOf(file, options.folder))) {
        return quoted(file) + " lies in a folder of the system: give the folder to write below "
                              "with --dir FOLDER";
    }
    return std::nullopt;
}

// A stream's text, copied to its end into a temporary file, from which both layouts are read
// as from a log on disk (a stream can be read once, and a run reads a file of known size).
// The file is private to the user and removed when this goes.
class SpooledInput {
public:
    SpooledInput() = default;
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;
    ~SpooledInput() {
        if (!m_path.empty()) {
            std::error_code error;
            std::filesystem::remove(m_path, error);
        }
    }

    /// Copies `stream` (the text of `file`) into a new temporary file; a stop signal ends the
    /// copy after the block being read. Returns why it could not: a read of the stream, or the
    /// creation or a write of the temporary file, failed.
    std::optional<FailureCause> copy(std::istream& stream, const std::filesystem::path& file,
                                     const StopSignals& stopSignals) {
        return copyWith(
            [&stream](char* buffer, std::size_t size) -> std::optional<std::size_t> {
                if (!stream) {
                    return 0;
                }
                errno = 0;
                stream.read(buffer, static_cast<std::streamsize>(size));
                if (stream.bad() || (stream.fail() && !stream.eof())) {
                    return std::nullopt;
                }
                return static_cast<std::size_t>(stream.gcount());
            },
            file, stopSignals);
    }

#ifndef _WIN32
    /// The same from the open descriptor `fd` (standard input), each piece as it comes: a stop
    /// signal ends the copy at once, even while nothing comes (a terminal nobody types at, a
    /// writer that waits).
    std::optional<FailureCause> copy(int fd, const std::filesystem::path& file,
                                     const StopSignals& stopSignals) {
        const int wake = stopSignals.wakeDescriptor();
        return copyWith(
            [fd, wake](char* buffer, std::size_t size) -> std::optional<std::size_t> {
                for (;;) {
                    std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
                    if (::poll(waits.data(), wake >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
                        return std::nullopt;
                    }
                    if (wake >= 0 && waits[1].revents != 0) {
                        return 0;
                    }
                    if (waits[0].revents == 0) {
                        continue;
                    }
                    const ssize_t count = ::read(fd, buffer, size);
                    if (count >= 0) {
                        return static_cast<std::size_t>(count);
                    }
                    if (errno != EINTR && errno != EAGAIN) {
                        return std::nullopt;
                    }
                }
            },
            file, stopSignals);
    }
#endif

    const std::filesystem::path& path() const {
        return m_path;
    }

private:
    // The copy, with `read(buffer, size)` giving the count of the next piece, 0 at the end, or
    // nothing when the stream failed (errno telling why).
    template <typename Read>
    std::optional<FailureCause> copyWith(Read read, const std::filesystem::path& file,
                                         const StopSignals& stopSignals) {
        errno = 0;
        std::unique_ptr<OutputFile> copy = create();
        if (!copy) {
            return FailureCause{"cannot create a temporary file for", file, errno};
        }
        std::vector<char> buffer(1 << 20);
        while (stopSignals.caught() == 0) {
            const std::optional<std::size_t> count = read(buffer.data(), buffer.size());
            if (!count) {
                return FailureCause{"cannot read the ADIF file", file, errno};
            }
            if (*count == 0) {
                break;
            }
            errno = 0;
            if (copy->write(buffer.data(), *count) != *count) {
                return FailureCause{"cannot copy into the temporary file", m_path, errno};
            }
        }
        errno = 0;
        if (!copy->close()) {
            return FailureCause{"cannot copy into the temporary file", m_path, errno};
        }
        return std::nullopt;
    }

    std::unique_ptr<OutputFile> create() {
        std::error_code error;
        const auto folder = std::filesystem::temp_directory_path(error);
        if (error) {
            errno = error.value();
            return nullptr;
        }
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const auto path = folder / (".adif2trovak-input-" + std::to_string(random()));
            if (auto file = realFileSystem().createFile(path)) {
                m_path = path;
                std::filesystem::permissions(
                    path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                    error);
                return file;
            }
            if (errno != EEXIST) {
                return nullptr;
            }
        }
        return nullptr;
    }

    std::filesystem::path m_path;
};

// Copies the stream `file` (standard input: `in`) into `spooled`; why it could not.
std::optional<FailureCause> spool(const std::filesystem::path& file, std::istream* in,
                                  SpooledInput& spooled, const StopSignals& stopSignals) {
    if (isStandardInput(file)) {
        if (in == nullptr) {
            return FailureCause{"no standard input to read", {}, 0};
        }
#ifndef _WIN32
        if (in == &std::cin) {
            return spooled.copy(STDIN_FILENO, file, stopSignals);
        }
#endif
        return spooled.copy(*in, file, stopSignals);
    }
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return FailureCause{"cannot open the ADIF file", file, errno};
    }
    return spooled.copy(stream, file, stopSignals);
}

} // namespace

CliExit runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool errIsTerminal, std::istream* in) {
    // Until the last summary is out, a stop signal ends the exports at a point where their
    // files are whole, and the exit status tells it as a shell does (128 + the signal).
    const StopSignals stopSignals;
    const Parsed parsed = parse(args);
    switch (parsed.action) {
    case Parsed::Action::Help:
        out << kUsage << std::flush;
        return out ? CliExit::Ok : CliExit::Failed;
    case Parsed::Action::Version:
        out << "adif2trovak-cli " ADIF2TROVAK_VERSION "\n" << std::flush;
        return out ? CliExit::Ok : CliExit::Failed;
    case Parsed::Action::UsageError:
        writeMessage(err, parsed.usageError);
        err << "Try 'adif2trovak-cli --help' for more information.\n" << std::flush;
        return CliExit::Usage;
    case Parsed::Action::Convert:
        break;
    }
    const Options& options = parsed.options;
    for (const std::filesystem::path& file : options.files) {
        auto why = needsDir(file, options);
        if (!why && options.watch && isStream(file)) {
            why = "option '--watch' follows a log on disk, not " + quoted(file);
        }
        if (why) {
            writeMessage(err, *why);
            err << "Try 'adif2trovak-cli --help' for more information.\n" << std::flush;
            return CliExit::Usage;
        }
    }
    CliFrontEnd frontEnd(err, options.quiet, errIsTerminal);

    if (options.folder) {
        std::error_code error;
        const auto status = std::filesystem::status(*options.folder, error);
        if (!error && status.type() != std::filesystem::file_type::directory) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (error) {
            frontEnd.say("cannot use the folder " + quoted(*options.folder) +
                         " (--dir): " + error.message());
            return CliExit::Failed;
        }
    }
    // Each FILE's app folder: --dir, or the folder that holds it; and the output folders of
    // its exports, told apart by what they are, so that links that join two are seen.
    std::vector<std::filesystem::path> appFolders;
    std::vector<Destination> destinations;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        appFolders.push_back(appFolderOf(options.files[i], options.folder));
        for (const Layout layout : options.layouts) {
            const auto folder = outputFolder(appFolders.back(), layout);
            const Destination added{i, folder, folderIdentity(folder)};
            for (const Destination& earlier : destinations) {
                if (const auto why = sharedFolder(earlier, added, options, appFolders)) {
                    writeMessage(err, *why);
                    err << "Try 'adif2trovak-cli --help' for more information.\n" << std::flush;
                    return CliExit::Usage;
                }
            }
            destinations.push_back(added);
        }
    }

    // www is often a web site's own folder: a file there of the page's name that this program
    // did not write stops the command before any export has touched the site.
    for (std::size_t i = 0; options.pageName && i < appFolders.size(); ++i) {
        if (const auto problem =
                checkLookupPageFile(realFileSystem(), pageFileOf(appFolders[i], options))) {
            frontEnd.say(pageProblemText(*problem) +
                         "; it is left as it is and nothing was exported (choose another name "
                         "with --page=NAME)");
            return CliExit::Failed;
        }
    }

    // --watch: the log's folder is watched from before the first export, so that a change made
    // while it runs is followed too.
    const LogWatch::Reports watchReports{
        [&](std::string_view text) { frontEnd.say(text); },
        [&](const ExportReport& report) { frontEnd.say(endedText(report)); },
        [&](Layout layout) { frontEnd.setOutputFolder(outputFolder(appFolders[0], layout)); }};
    std::unique_ptr<LogWatch> watch;
    if (options.watch &&
        !(watch = LogWatch::start({options.files[0], appFolders[0], options.layouts,
                                   options.settle.value_or(std::chrono::seconds(2)),
                                   options.maxWait.value_or(std::chrono::seconds(30))},
                                  stopSignals, watchReports))) {
        return CliExit::Failed;
    }
    CliExit status = CliExit::Ok;
    std::vector<Layout> firstPublished; // by the watch's first export
    // A summary that cannot be written (standard output closed, a reader gone, a full device)
    // is told once, and the command fails: a script that reads it would miss exports.
    bool summaryWritten = true;
    const auto writeSummary = [&](const std::string& line) {
        if (!summaryWritten) {
            return;
        }
        errno = 0;
        out << line << '\n' << std::flush;
        if (!out) {
            summaryWritten = false;
            frontEnd.say("cannot write the summary to standard output" +
                         (errno != 0 ? ": " + reasonText(errno) : std::string()));
        }
    };
    for (std::size_t i = 0; i < options.files.size() && stopSignals.caught() == 0; ++i) {
        // A stream is read once, to its end, and both layouts are converted from its copy.
        SpooledInput spooled;
        std::optional<FailureCause> unreadable;
        if (isStream(options.files[i])) {
            unreadable = spool(options.files[i], in, spooled, stopSignals);
            if (const int signal = stopSignals.caught(); signal != 0 && !unreadable) {
                frontEnd.say(inputName(options.files[i]) + ": the reading was interrupted by " +
                             signalName(signal) + "; it was not exported" +
                             (i + 1 < options.files.size() ? ", nor the files after it" : ""));
                return static_cast<CliExit>(static_cast<int>(CliExit::Interrupted) + signal);
            }
        }
        const auto source = spooled.path().empty() ? options.files[i] : spooled.path();
        Exporter exporter(appFolders[i], frontEnd);
        // A FILE that cannot be opened is told once, and each layout asked has its summary line.
        std::optional<ExportReport> notOpened;
        if (unreadable) {
            notOpened.emplace().failure = *unreadable;
        }
        bool notOpenedTold = false;
        for (const Layout layout : options.layouts) {
            if (stopSignals.caught() != 0) {
                break;
            }
            ExportReport report;
            if (notOpened) {
                report = *notOpened;
            } else {
                frontEnd.setOutputFolder(outputFolder(appFolders[i], layout));
                report = exporter.exportFile(source, layout,
                                             options.atomic || watch ? Publishing::Atomic
                                                                     : Publishing::InPlace);
            }
            report.outputFolder = outputFolder(appFolders[i], layout);
            if (!spooled.path().empty() && report.failure.file == spooled.path()) {
                report.failure.file = options.files[i];
            }
            if (report.unfinishedBytes != 0 && layout == options.layouts.front()) {
                frontEnd.say(unfinishedText(options.files[i], report));
            }
            if (report.outcome != ExportOutcome::Completed && !notOpenedTold) {
                frontEnd.say(endedText(report));
            }
            if (report.outcome == ExportOutcome::FileNameError) {
                // Nothing was touched; the other layout cannot open it either.
                notOpened = report;
                notOpenedTold = true;
            }
            if (report.outcome != ExportOutcome::Completed) {
                status = CliExit::Failed;
            } else if (watch) {
                firstPublished.push_back(layout);
            }
            writeSummary(options.summary == SummaryFormat::Text
                             ? summary(layout, options.files[i], report)
                             : machineSummary(options.summary, layout, options.files[i], report));
        }
        // The page offers the logs that www holds now, once an export has made the folder.
        const auto page =
            options.pageName ? pageFileOf(appFolders[i], options) : std::filesystem::path();
        std::error_code error;
        if (page.empty() || !std::filesystem::is_directory(page.parent_path(), error)) {
            continue;
        }
        // Not through a link that another user may have made: it could lead anywhere.
        if (const auto link = realFileSystem().foreignLinkOnTheWay(page.parent_path())) {
            frontEnd.say("the lookup page is not written: refusing to follow a link of user " +
                         link->owner + " on the way to it " + quoted(link->link));
            status = CliExit::Failed;
            continue;
        }
        const LookupPageOptions pageOptions{
            options.pageTimes,
            std::filesystem::is_directory(outputFolder(appFolders[i], Layout::Log1), error),
            std::filesystem::is_directory(outputFolder(appFolders[i], Layout::Log2), error)};
        if (const auto problem = writeLookupPage(realFileSystem(), page, pageOptions)) {
            frontEnd.say(pageProblemText(*problem));
            status = CliExit::Failed;
        } else if (options.summary == SummaryFormat::Text) {
            writeSummary("PAGE: lookup page written to " + printable(pathUtf8(page)));
        }
    }
    // A stop signal that came once the first export was whole ends the watch as one between
    // exports does; one before that, as an export left undone.
    if (watch && (stopSignals.caught() == 0 || status == CliExit::Ok)) {
        return watch->follow(frontEnd, out, watchReports, firstPublished);
    }
    if (const int signal = stopSignals.caught(); signal != 0) {
        if (options.files.size() * options.layouts.size() > 1) {
            frontEnd.say("stopped by " + signalName(signal) +
                         "; the exports after it were not run");
        }
        return static_cast<CliExit>(static_cast<int>(CliExit::Interrupted) + signal);
    }
    return summaryWritten ? status : CliExit::Failed;
}

} // namespace adif2trovak

#include "cli/cli.hpp"

#include "record/text.hpp"
#include "run/exporter.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

namespace adif2trovak {

namespace {

constexpr const char* kUsage =
    "Usage: adif2trovak-cli [--layout log1|log2|both] [--dir FOLDER] [FILE]\n"
    "\n"
    "Converts the ADIF log FILE (default \"adif.txt\") in the app folder FOLDER (default: the\n"
    "working directory) into the fixed-width text files of the Trovak Internet Log:\n"
    "  log1  one line per contact in FOLDER/www/log1, one file per first character of the\n"
    "        single call (QQ7ZZZ for SV8/QQ7ZZZ), as the window's \"LOG1 as CALL\"\n"
    "  log2  the same in FOLDER/www/log2, filed by the call as logged, as \"LOG2 as DXC\"\n"
    "  both  log1, then log2 (the default)\n"
    "Each export first deletes the .txt files of its folder. FILE is looked up below FOLDER as\n"
    "typed in the window: \"\\\" separates folders, letter case is ignored when no exact match\n"
    "exists.\n"
    "\n"
    "Every message the window would show is printed on standard error; a record that the\n"
    "checks reject is named with its number and call, e.g. \"record 12 (QQ1AA): Error - 20\",\n"
    "and is still written. A summary line per export goes to standard output.\n"
    "\n"
    "Exit status: 0 when each export read its whole file after a header; 1 when the file\n"
    "cannot be opened, has no <EOH>, or a run failed; 2 on a usage error.\n";

// Message texts use CR LF between lines, as message boxes show them.
std::string screenText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return windows1252ToUtf8(out);
}

class CliFrontEnd final : public FrontEnd {
public:
    CliFrontEnd(std::string fileName, std::ostream& err, bool progress)
        : m_fileName(std::move(fileName)), m_err(err), m_progress(progress) {}

    std::string fileNameText() override { return m_fileName; }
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
        m_err << "\r" << m_caption.substr(m_caption.find_first_not_of(' ')) << " records"
              << std::flush;
        m_progressShown = true;
    }
    void showMessage(std::string_view text, unsigned /*style*/,
                     std::optional<std::string_view> title) override {
        clearProgress();
        writeLine(screenText(title.value_or("adif2trovak")) + ": " + screenText(text));
    }
    void showRecordError(const RecordErrorReport& report) override {
        clearProgress();
        writeLine("record " + std::to_string(report.recordNumber) + " (" +
                  (report.call.empty() ? std::string("no call") : screenText(report.call)) +
                  "): Error - " + std::to_string(report.code));
    }

private:
    // The error stream writes at once whatever it is given: a message goes out as one piece,
    // not one write for each of its parts (a log whose every record is rejected has a million).
    void writeLine(std::string line) {
        line += '\n';
        m_err.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_err.flush();
    }

    void clearProgress() {
        if (m_progressShown) {
            m_err << "\r\x1b[K";
            m_progressShown = false;
        }
    }

    std::string m_fileName;
    std::ostream& m_err;
    bool m_progress;
    bool m_progressShown = false;
    std::string m_caption = "0";
    std::chrono::steady_clock::time_point m_lastProgress{};
};

std::string summary(Layout layout, const ExportReport& report) {
    std::string line = layout == Layout::Log1 ? "LOG1: " : "LOG2: ";
    const auto counted = [](long count, const char* noun) {
        return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    };
    line += counted(report.recordsWritten, "record") + " written to " +
            counted(report.bucketFiles, "bucket file") + " in " + report.outputFolder.string();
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
    switch (report.outcome) {
    case ExportOutcome::Completed:
        break;
    case ExportOutcome::NoHeader:
        line += " (no <EOH> header)";
        break;
    case ExportOutcome::FileNameError:
        line = (layout == Layout::Log1 ? "LOG1: " : "LOG2: ") +
               std::string("the ADIF file cannot be opened");
        break;
    case ExportOutcome::MinimalImport:
    case ExportOutcome::ImportError:
        line += " (the run failed)";
        break;
    }
    return line;
}

} // namespace

CliExit runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool errIsTerminal) {
    std::vector<Layout> layouts = {Layout::Log1, Layout::Log2};
    std::optional<std::string> folder;
    std::optional<std::string> file;

    const auto usageError = [&](const std::string& why) {
        err << "adif2trovak-cli: " << why << "\n" << kUsage;
        return CliExit::Usage;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        const auto optionValue = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < args.size()) {
                return args[++i];
            }
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return CliExit::Ok;
        }
        if (arg == "--layout") {
            const auto value = optionValue();
            if (value == "log1") {
                layouts = {Layout::Log1};
            } else if (value == "log2") {
                layouts = {Layout::Log2};
            } else if (value == "both") {
                layouts = {Layout::Log1, Layout::Log2};
            } else {
                return usageError("--layout takes log1, log2 or both");
            }
        } else if (arg == "--dir") {
            folder = optionValue();
            if (!folder || folder->empty()) {
                return usageError("--dir takes a folder");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg);
        } else if (file) {
            return usageError("only one FILE may be given");
        } else {
            file = arg;
        }
    }

    std::error_code error;
    const std::filesystem::path appFolder =
        folder ? std::filesystem::absolute(*folder, error) : std::filesystem::current_path(error);
    if (error) {
        err << "adif2trovak-cli: cannot use the folder: " << error.message() << "\n";
        return CliExit::Failed;
    }
    // The window's file-name box holds Windows-1252 text; a name that is not UTF-8 is taken
    // byte for byte.
    const std::string typed = file.value_or("adif.txt");
    CliFrontEnd frontEnd(utf8ToWindows1252(typed).value_or(typed), err, errIsTerminal);
    Exporter exporter(appFolder, frontEnd);

    CliExit status = CliExit::Ok;
    for (const Layout layout : layouts) {
        const ExportReport report = exporter.exportCommand(layout);
        out << summary(layout, report) << std::endl;
        if (report.outcome != ExportOutcome::Completed) {
            status = CliExit::Failed;
        }
    }
    return status;
}

} // namespace adif2trovak

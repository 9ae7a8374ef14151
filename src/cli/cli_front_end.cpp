/*
 * Turns the run's front-end calls into lines on the error stream. Message boxes lose their CRs,
 * each of their lines is made fit for the screen, and every line is written behind the program's
 * prefix. On a terminal, a record counter repaints one line at most every 200 ms, and every
 * message first erases that line so that text and counter never mix. Quiet mode drops the end
 * message, record errors and informing lines, but keeps what say() writes.
 */
#include "cli/cli_front_end.hpp"

#include "cli/escaping.hpp"
#include "run/message_style.hpp"

namespace adif2trovak {

namespace {

constexpr std::string_view kPrefix = "adif2trovak-cli: ";

} // namespace

void writeMessage(std::ostream& err, std::string_view text) {
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // When no line end remains, find gives npos and min clamps it to the end, so start then
        // passes the size and the loop stops; for "a\n\nb" only "a" and "b" are written, each with
        // the prefix, and the empty middle line is skipped.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            lines.append(kPrefix).append(text.substr(start, end - start)) += '\n';
        }
        start = end + 1;
    }
    err.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    err.flush();
}

CliFrontEnd::CliFrontEnd(std::ostream& err, bool quiet, bool progress)
    : m_err(err), m_quiet(quiet), m_progress(progress && !quiet) {}

void CliFrontEnd::repaintCounter() {
    if (!m_progress) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // m_lastProgress starts at the clock's epoch, so the first call always draws.
    if (now - m_lastProgress < std::chrono::milliseconds(200)) {
        return;
    }
    m_lastProgress = now;
    // The caption's leading spaces are dropped: "    42" shows as "42 records".
    m_err << "\r" << kPrefix << m_caption.substr(m_caption.find_first_not_of(' ')) << " records"
          << std::flush;
    m_progressShown = true;
}

void CliFrontEnd::showMessage(std::string_view text, unsigned /*style*/,
                              std::optional<std::string_view> /*title*/) {
    say(screenLines(text));
}

void CliFrontEnd::showEndMessage(std::string_view text) {
    // Quiet keeps the failures: the end message informs.
    if (m_quiet) {
        return;
    }
    std::string shown = screenLines(text);
    // The window's end box names no real folder, and both layouts whichever ran.
    static constexpr std::string_view kPlaceholder = "[...\\www\\log1 and log2]";
    // Without a folder set, the placeholder stays as the window wrote it.
    if (const std::size_t at = shown.find(kPlaceholder);
        at != std::string::npos && !m_outputFolder.empty()) {
        shown.replace(at, kPlaceholder.size(), quoted(m_outputFolder));
    }
    say(shown);
}

std::string CliFrontEnd::screenLines(std::string_view text) {
    std::string lines;
    for (const char c : text) {
        // Message boxes separate lines by CR LF.
        if (c != '\r') {
            lines += c;
        }
    }
    // The message itself is the system's text, word for word; only the screen form of its
    // bytes changes, line by line.
    std::string shown;
    std::size_t start = 0;
    // The <= gives a last line without a line end, and an empty text, a line of their own; a text
    // that ends in '\n' gives a trailing empty line, which writeMessage then leaves out.
    while (start <= lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        shown += screenText(std::string_view(lines).substr(start, end - start)) + '\n';
        start = end + 1;
    }
    return shown;
}

void CliFrontEnd::showRecordError(const RecordErrorReport& report) {
    if (m_quiet) {
        return;
    }
    say("record " + std::to_string(report.recordNumber) + " (" +
        (report.call.empty() ? std::string("no call") : screenText(report.call)) + "): Error - " +
        std::to_string(report.code));
}

void CliFrontEnd::inform(std::string_view text) {
    if (!m_quiet) {
        say(text);
    }
}

void CliFrontEnd::say(std::string_view text) {
    clearProgress();
    writeMessage(m_err, text);
}

void CliFrontEnd::clearProgress() {
    if (m_progressShown) {
        // The carriage return goes back to the start of the line and ESC [K erases to its end, so
        // the next message starts on a clean line.
        m_err << "\r\x1b[K";
        m_progressShown = false;
    }
}

} // namespace adif2trovak

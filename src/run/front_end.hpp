#pragma once

// What an export asks of its front end (the window, the command line, a test): the file name
// typed, the counter caption, an immediate repaint, modal message boxes.

#include "run/message_style.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// A record that the normalisation rejected, for the front end that names it.
struct RecordErrorReport {
    int code = 0;                  // 1, 20 or 49
    std::int64_t recordNumber = 0; // the record's number in its run, counted from 1
    std::string_view call;         // CALL of the record as normalised so far (8-bit text)
};

/// The front end of an export. Every text is 8-bit (Windows-1252 where above 127).
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    /// The text of the file-name box (Text1) exactly as it stands.
    virtual std::string fileNameText() = 0;
    /// The caption of the counter label (Label2) as it shows now.
    virtual std::string counterCaption() = 0;
    /// Sets the caption of the counter label; it shows at the next repaint.
    virtual void setCounterCaption(std::string_view caption) = 0;
    /// Repaints the counter label at once, while the run still holds the thread.
    virtual void repaintCounter() = 0;
    /// Shows a modal message box with one OK button and returns when it is closed. No title
    /// means the program's title, "adif2trovak".
    virtual void showMessage(std::string_view text, unsigned style,
                             std::optional<std::string_view> title) = 0;
    /// The end message of a run that read its whole log (`text`): by default the box `text`,
    /// MB_OK + MB_ICONINFORMATION, title "TROvak".
    virtual void showEndMessage(std::string_view text) {
        showMessage(text, MB_OK | MB_ICONINFORMATION, std::string_view("TROvak"));
    }
    /// A record error: by default the box "Error - " + code, MB_OK, no title.
    virtual void showRecordError(const RecordErrorReport& report) {
        showMessage("Error - " + std::to_string(report.code), MB_OK, std::nullopt);
    }
};

} // namespace adif2trovak

#pragma once

// A front end of the run that answers at once and writes down every call as one line of text,
// in the format that the window's recording view shares: "caption  5", "repaint",
// "box[64|TROvak] text", "record-error 3 QQ1AA 20"; and the boxes of a run in that format.

#include "run/front_end.hpp"
#include "run/run_counter.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak::testing_support {

/// The line of a message box: "box[style|title] text", with "-" for no title.
inline std::string boxCall(std::string_view text, unsigned style,
                           std::optional<std::string_view> title) {
    return "box[" + std::to_string(style) + "|" + std::string(title.value_or("-")) + "] " +
           std::string(text);
}

/// A front end that answers at once and records every call as one line of text.
class RecordingFrontEnd : public FrontEnd {
public:
    explicit RecordingFrontEnd(std::string fileName = "adif.txt") : fileName(std::move(fileName)) {}

    std::string fileNameText() override { return fileName; }
    std::string counterCaption() override { return caption; }
    void setCounterCaption(std::string_view text) override {
        caption = text;
        events.push_back("caption " + caption);
    }
    void repaintCounter() override {
        events.push_back("repaint");
        painted.push_back(caption);
    }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        events.push_back(boxCall(text, style, title));
        boxes.push_back(events.back());
    }
    void showRecordError(const RecordErrorReport& report) override {
        events.push_back("record-error " + std::to_string(report.recordNumber) + " " +
                         std::string(report.call) + " " + std::to_string(report.code));
        FrontEnd::showRecordError(report);
    }

    std::string fileName;
    std::string caption = "0";
    std::vector<std::string> events;
    std::vector<std::string> boxes;
    std::vector<std::string> painted; // the caption at each repaint
};

/// A repaint clock that moves on by `step` each time it is read.
inline RepaintClock steppingClock(std::chrono::milliseconds step) {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now, step] { return *now += step; };
}

/// The boxes of a run as the recording front end writes them down.
inline const std::string kEndBox =
    "box[64|TROvak] END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] with "
    "your data";
inline const std::string kNoHeaderBox = "box[0|-] SORRY NO <EOH> HEADER IN ADIF FILE";
inline const std::string kMinimalImportBox = "box[16|ADIF2TROvak] CHECK MINIMAL IMPORT QSOs!";
inline const std::string kFileNameBox = "box[0|-] ADIF FILE NAME ERROR";

inline std::string importErrorBox(const std::string& caption) {
    return "box[16|ADIF2TROvak] QSONr: " + caption + " - Error on import, try repeating import";
}

} // namespace adif2trovak::testing_support

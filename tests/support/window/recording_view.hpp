#pragma once

// Form1 as the window's behaviour sees it, for tests without a toolkit: it answers at once and
// writes down every call in the lines of the recording front end, and "name log.adi" for a name
// shown in Text1.

#include "io/text/code_page.hpp"
#include "recording_front_end.hpp"
#include "window/form1_controller.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace adif2trovak::testing_support {

/// A view whose Text1 holds typed 8-bit text or a name shown by its path.
class RecordingView final : public Form1View {
public:
    std::string fileNameText() override { return text1; }
    void showFileName(const std::filesystem::path& name) override {
        shownName = name;
        text1 = pathUtf8(name);
        events.push_back("name " + text1);
    }
    bool showsFileName(const std::filesystem::path& name) override { return shownName == name; }
    void setCounterCaption(std::string_view caption) override {
        events.push_back("caption " + std::string(caption));
    }
    void repaintCounter() override { events.push_back("repaint"); }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        events.push_back(boxCall(text, style, title));
        boxes.push_back(events.back());
        if (whileShown) {
            whileShown();
        }
    }

    /// The operator types `text` into Text1 over what it held.
    void type(std::string text) {
        text1 = std::move(text);
        shownName.reset();
    }

    std::string text1 = "adif.txt";                 // what Text1 holds, as the view reads it
    std::optional<std::filesystem::path> shownName; // the name shown by showFileName, until typing
    std::vector<std::string> events;
    std::vector<std::string> boxes;
    std::function<void()> whileShown; // what the operator does while a box is open
};

} // namespace adif2trovak::testing_support

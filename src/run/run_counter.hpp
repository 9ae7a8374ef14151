#pragma once

// The counter label during a conversion run: the count of the records written, shown at tenth
// records no more often than a screen can show it, and always before a message box.

#include "run/front_end.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace adif2trovak {

/// The clock that paces the counter's repaints: the time now, never going back.
using RepaintClock = std::function<std::chrono::steady_clock::time_point()>;

/// A repaint sooner than this after the last one shows nothing new: no screen shows more than
/// one frame in this time.
inline constexpr std::chrono::milliseconds kRepaintInterval{15};

/// The count text of a count that goes up by one at a time, from " 0": the digits are carried
/// in place rather than written anew.
class CountCaption {
public:
    void increment() {
        std::size_t i = m_size;
        while (i > 1 && m_text[i - 1] == '9') {
            m_text[--i] = '0';
        }
        if (i > 1) {
            ++m_text[i - 1];
            return;
        }
        // All nines: one digit more, "1" followed by the zeros.
        m_text[m_size++] = '0';
        m_text[1] = '1';
    }
    std::string_view text() const { return {m_text.data(), m_size}; }
    /// The text of `count` (0 or more).
    void set(std::int64_t count);

private:
    std::array<char, 24> m_text{' ', '0'};
    std::size_t m_size = 2;
};

/// The counter label (Label2) of one run. The run holds the window's thread, so the caption
/// can only show at an immediate repaint or under a message box: it is set at those moments,
/// not for every record. A tenth record repaints the counter when it is the run's first
/// repaint or at least kRepaintInterval has passed since the last one; `show` brings the
/// counter up to date before a message box and at the end.
class RunCounter {
public:
    /// An empty `clock` means the steady clock.
    RunCounter(FrontEnd& frontEnd, RepaintClock clock);

    /// One more record written.
    void recordWritten() {
        ++m_count;
        m_caption.increment();
        // A count down to the next tenth record: a remainder would cost a multiplication a record.
        if (--m_untilTenth == 0) {
            m_untilTenth = 10;
            repaintIfDue();
        }
    }
    /// Sets the caption to the count and repaints it, unless it shows the count already (or
    /// no record has been written, when it keeps the caption from before the run).
    void show();
    /// Records written so far.
    std::int64_t count() const { return m_count; }
    /// Takes `count` records as written so far, showing nothing: for a run whose counter
    /// shows only from a later moment on.
    void catchUp(std::int64_t count);

private:
    void repaintIfDue();
    void repaint();

    FrontEnd& m_frontEnd;
    RepaintClock m_clock;
    CountCaption m_caption;
    std::int64_t m_count = 0;
    int m_untilTenth = 10;         // records to write until the next tenth record
    std::int64_t m_shownCount = 0; // the count whose caption was set last
    std::optional<std::chrono::steady_clock::time_point> m_lastRepaint;
};

} // namespace adif2trovak

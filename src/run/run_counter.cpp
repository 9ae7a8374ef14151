/*
 * Keeps the run's count and its caption text in step, and paces the counter label's repaints.
 * recordWritten counts down to each tenth record and then calls repaintIfDue, which paints at most
 * once per kRepaintInterval. show paints whenever the count differs from the last one painted.
 */
#include "run/run_counter.hpp"

#include <charconv>

namespace adif2trovak {

void CountCaption::set(std::int64_t count) {
    m_text[0] = ' ';
    m_size = static_cast<std::size_t>(
        std::to_chars(m_text.data() + 1, m_text.data() + m_text.size(), count).ptr - m_text.data());
}

void RunCounter::catchUp(std::int64_t count) {
    m_count = count;
    m_caption.set(count);
    // Realigns the countdown to the tenth record. For example, count 37 gives 3, so the next check
    // comes at record 40; count 40 gives 10.
    m_untilTenth = 10 - static_cast<int>(count % 10);
}

RunCounter::RunCounter(FrontEnd& frontEnd, RepaintClock clock)
    : m_frontEnd(frontEnd), m_clock(std::move(clock)) {
    if (!m_clock) {
        m_clock = [] { return std::chrono::steady_clock::now(); };
    }
}

void RunCounter::repaintIfDue() {
    // A repaint is a paint and a round trip to the display: one per frame is all that shows.
    const auto now = m_clock();
    if (!m_lastRepaint || now - *m_lastRepaint >= kRepaintInterval) {
        m_lastRepaint = now;
        repaint();
    }
}

void RunCounter::show() {
    if (m_count != m_shownCount) {
        // Restarts the interval, so a tenth record straight after this repaint waits the full
        // interval.
        m_lastRepaint = m_clock();
        repaint();
    }
}

void RunCounter::repaint() {
    m_frontEnd.setCounterCaption(m_caption.text());
    m_frontEnd.repaintCounter();
    m_shownCount = m_count;
}

} // namespace adif2trovak

// The export through the window: Form1 shown on the platform that QT_QPA_PLATFORM names
// (offscreen when unset; bench/run.sh also runs it on a virtual X server, where every
// immediate repaint of the counter is a real paint sent to the display), the file name typed
// into Text1, Return pressed on Command1 (LOG1), message boxes answered at once. Prints the
// seconds from the key press until the end box came up, and the counter caption then.
// Usage: window_bench FOLDER FILE [--hide-counter]
// With --hide-counter the counter label is hidden, so its repaints cost nothing: the difference
// of the two figures is what the counter's repaints cost.

#include "ui/form1.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

// Answers every box at once; notes when the end box came up and what the counter showed.
class AnsweredBoxes final : public adif2trovak::QtMessageBoxes {
public:
    explicit AnsweredBoxes(const QLabel*& counter) : m_counter(counter) {}

    void show(QWidget*, const QString& text, unsigned, std::optional<QString>) override {
        if (!endBoxAt && text.startsWith(QStringLiteral("END OF"))) {
            endBoxAt = Clock::now();
            captionAtEnd = m_counter->text().toStdString();
        }
    }

    std::optional<Clock::time_point> endBoxAt;
    std::string captionAtEnd;

private:
    const QLabel*& m_counter;
};

} // namespace

int main(int argc, char** argv) {
    const bool hideCounter = argc == 4 && std::string_view(argv[3]) == "--hide-counter";
    if (argc != 3 && !hideCounter) {
        std::fprintf(stderr, "usage: window_bench FOLDER FILE [--hide-counter]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    const QLabel* counter = nullptr;
    AnsweredBoxes boxes(counter);
    adif2trovak::QtMainWindow window(argv[1], boxes);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window_bench: the window was never shown\n");
        return 1;
    }
    window.findChild<QLineEdit*>("Text1")->setText(QString::fromLocal8Bit(argv[2]));
    auto* label2 = window.findChild<QLabel*>("Label2");
    counter = label2;
    if (hideCounter) {
        label2->hide();
    }
    // Everything the window has to draw before the export is drawn now, not during it.
    QApplication::processEvents();

    auto* button = window.findChild<QPushButton*>("Command1");
    const auto start = Clock::now();
    // Return on Command1 runs the export inside the key press, as a click does.
    QTest::keyClick(button, Qt::Key_Return);
    if (!boxes.endBoxAt) {
        std::fprintf(stderr, "window_bench: the export ended without its end box\n");
        return 1;
    }
    const std::chrono::duration<double> seconds = *boxes.endBoxAt - start;
    std::printf("%.3f %s\n", seconds.count(), boxes.captionAtEnd.c_str());
    return 0;
}

// The export through the window: Form1 on the offscreen platform, the file name typed into
// Text1, one click on Command1 (LOG1), message boxes answered at once. Prints the seconds the
// click took and the counter caption it left. Usage: window_bench FOLDER FILE [--hide-counter]
// With --hide-counter the counter label is hidden, so its repaints cost nothing: the difference
// of the two figures is what the repaint at every tenth record costs.

#include "ui/form1.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

class AnsweredBoxes final : public adif2trovak::MessageBoxes {
public:
    void show(QWidget*, const QString&, unsigned, std::optional<QString>) override {}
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
    AnsweredBoxes boxes;
    adif2trovak::Form1 window(argv[1], boxes);
    window.show();
    window.findChild<QLineEdit*>("Text1")->setText(QString::fromLocal8Bit(argv[2]));
    auto* button = window.findChild<QPushButton*>("Command1");
    if (hideCounter) {
        window.findChild<QLabel*>("Label2")->hide();
    }

    const auto start = std::chrono::steady_clock::now();
    button->click();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.3f %s\n", seconds.count(),
                window.findChild<QLabel*>("Label2")->text().toStdString().c_str());
    return 0;
}

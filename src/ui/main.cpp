// The window program: shows Form1 and ends when it is closed.

#include "ui/command_line.hpp"
#include "ui/form1.hpp"

#include <QApplication>
#include <cstdio>

#ifndef ADIF2TROVAK_VERSION
#define ADIF2TROVAK_VERSION "unknown"
#endif

namespace {

std::vector<std::string> arguments(int argc, char* argv[]) {
    return {argv + std::min(argc, 1), argv + argc};
}

// Help and version need no display; a usage error is told on the error stream. Nothing when
// the window is to be shown.
std::optional<int> answerWithoutWindow(const adif2trovak::WindowCommandLine& commandLine) {
    using Action = adif2trovak::WindowCommandLine::Action;
    switch (commandLine.action) {
    case Action::Help:
        std::fputs(adif2trovak::windowUsage().c_str(), stdout);
        return 0;
    case Action::Version:
        std::fputs("adif2trovak " ADIF2TROVAK_VERSION "\n", stdout);
        return 0;
    case Action::Error:
        std::fprintf(stderr, "adif2trovak: %s\nTry 'adif2trovak --help' for more information.\n",
                     commandLine.error.c_str());
        return 2;
    case Action::Open:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    // Help and version are answered before the toolkit looks for a display.
    const auto early = adif2trovak::parseWindowCommandLine(arguments(argc, argv));
    if (early.action == adif2trovak::WindowCommandLine::Action::Help ||
        early.action == adif2trovak::WindowCommandLine::Action::Version) {
        return *answerWithoutWindow(early);
    }

    // The toolkit takes its own options (-platform, -style...) out of the arguments.
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("adif2trovak"));
    const auto commandLine = adif2trovak::parseWindowCommandLine(arguments(argc, argv));
    if (const auto status = answerWithoutWindow(commandLine)) {
        return *status;
    }

    adif2trovak::QtMessageBoxes messageBoxes;
    // The app folder is the working directory at start, or the folder of the file given.
    adif2trovak::Form1 form(std::filesystem::current_path(), messageBoxes);
    if (commandLine.file) {
        form.openFile(*commandLine.file);
    }
    form.show();
    return QApplication::exec();
}

// The window program: shows Form1 and ends when it is closed.

#include "ui/form1.hpp"
#include "window/command_line.hpp"

#include <QApplication>
#include <cstdio>

#ifndef ADIF2TROVAK_VERSION
#define ADIF2TROVAK_VERSION "unknown"
#endif

namespace {

// Without FILE the app folder is the working directory.
constexpr std::string_view kAppFolderWithoutFile = "the working directory";

std::vector<std::filesystem::path> arguments(int argc, char* argv[]) {
    return {argv + std::min(argc, 1), argv + argc};
}

// Help and version need no display; a usage error is told on the error stream. Nothing when
// the window is to be shown.
std::optional<int> answerWithoutWindow(const adif2trovak::WindowCommandLine& commandLine) {
    const auto reply =
        adif2trovak::replyWithoutWindow(commandLine, ADIF2TROVAK_VERSION, kAppFolderWithoutFile);
    if (!reply) {
        return std::nullopt;
    }
    std::fputs(reply->text.c_str(), reply->error ? stderr : stdout);
    return reply->exitStatus;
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

    adif2trovak::QtModalMessageBoxes messageBoxes;
    // The app folder is the working directory at start, or the folder of the file given.
    adif2trovak::QtMainWindow form(std::filesystem::current_path(), messageBoxes);
    if (commandLine.file) {
        form.openFile(*commandLine.file);
    }
    form.show();
    return QApplication::exec();
}

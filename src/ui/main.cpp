// The window program: shows Form1 and ends when it is closed.

#include "adif2trovak_version.hpp"
#include "ui/form1.hpp"
#include "window/command_line.hpp"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Without FILE the app folder is the working directory.
constexpr std::string_view kAppFolderWithoutFile = "the working directory";

std::vector<std::filesystem::path> arguments(int argc, char* argv[]) {
    return {argv + std::min(argc, 1), argv + argc};
}

// The toolkit's own options (with one dash or two), which it takes out of the arguments: those
// followed by a value, and those that stand alone. Known here so that the command line can be
// judged before the toolkit starts, which it cannot without a display.
constexpr std::string_view kToolkitOptionsWithValue[] = {"platform",
                                                         "platformpluginpath",
                                                         "platformtheme",
                                                         "plugin",
                                                         "qwindowgeometry",
                                                         "qwindowicon",
                                                         "qwindowtitle",
                                                         "session",
                                                         "display",
                                                         "geometry",
                                                         "style",
                                                         "stylesheet",
                                                         "name",
                                                         "title",
                                                         "visual",
                                                         "ncols",
                                                         "fn",
                                                         "font",
                                                         "bg",
                                                         "background",
                                                         "fg",
                                                         "foreground",
                                                         "btn",
                                                         "button",
                                                         "im",
                                                         "inputstyle"};
constexpr std::string_view kToolkitOptionsAlone[] = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "cmap", "testability"};

// The arguments without the toolkit's options (and their values) in front of "--".
std::vector<std::filesystem::path> withoutToolkitOptions(int argc, char* argv[]) {
    std::vector<std::filesystem::path> kept;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        optionsEnded = optionsEnded || arg == "--";
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            const std::size_t dashes = arg.starts_with("--") ? 2 : 1;
            // npos - dashes is still beyond the end: the name runs to it.
            const std::string_view name = arg.substr(dashes, arg.find('=') - dashes);
            const auto named = [&](std::string_view option) { return option == name; };
            if (std::any_of(std::begin(kToolkitOptionsWithValue),
                            std::end(kToolkitOptionsWithValue), named)) {
                i += arg.find('=') == std::string_view::npos ? 1 : 0;
                continue;
            }
            if (std::any_of(std::begin(kToolkitOptionsAlone), std::end(kToolkitOptionsAlone),
                            named) ||
                name == "qmljsdebugger") {
                continue;
            }
        }
        kept.emplace_back(argv[i]);
    }
    return kept;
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
    // Help, version and a mistake are answered before the toolkit looks for a display, so that
    // they work where there is none (a terminal over ssh, a script).
    const auto early = adif2trovak::parseWindowCommandLine(withoutToolkitOptions(argc, argv));
    if (const auto status = answerWithoutWindow(early)) {
        return *status;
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

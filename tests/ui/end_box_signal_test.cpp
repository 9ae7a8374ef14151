// The real window, with a real modal end box, in a child process: the session ends (SIGTERM to
// the process, as a logout or a service manager sends it) while the box waits for its OK, and
// the program ends then and there, its files whole. A program of its own, as the child must
// fork before the toolkit starts.

#include "temp_app_folder.hpp"
#include "ui/form1.hpp"
#include "ui/message_boxes.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using adif2trovak::testing_support::TempAppFolder;

// Generous bounds: the box comes up within them, and the signal ends the program within them.
constexpr int kBoxWaitMs = 30000;
constexpr int kEndWaitMs = 5000;

// The window on `appFolder`: a click on Command1, and a line on `report` once a modal box is
// open. Does not return while the box is open.
[[noreturn]] void runWindow(const std::filesystem::path& appFolder, int report, int argc,
                            char* argv[]) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    adif2trovak::QtModalMessageBoxes boxes;
    adif2trovak::QtMainWindow form(appFolder, boxes);
    form.show();
    QTimer watch;
    bool told = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!told && QApplication::activeModalWidget() != nullptr) {
            told = ::write(report, "open\n", 5) == 5;
        }
    });
    watch.start(10);
    QTimer::singleShot(0, [&] { form.findChild<QPushButton*>("Command1")->click(); });
    // Here only once the box was closed: the signal did not end the program.
    QTimer::singleShot(kBoxWaitMs + kEndWaitMs, [] { ::_exit(3); });
    application.exec();
    ::_exit(4);
}

// Waits up to `ms` for `child` to end; its status, or nothing.
std::optional<int> waitFor(pid_t child, int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        ::usleep(10 * 1000);
    }
    return std::nullopt;
}

int fail(const char* what) {
    std::fprintf(stderr, "end_box_signal_test: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const TempAppFolder app;
    app.write("adif.txt", "<EOH>\r\n<CALL:5>K1ABC <QSO_DATE:8>20240103 <TIME_ON:4>0712 "
                          "<BAND:3>20M <MODE:2>CW <EOR>\r\n");
    int ends[2];
    if (::pipe(ends) != 0) {
        return fail("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        runWindow(app.path(), ends[1], argc, argv);
    }
    ::close(ends[1]);
    pollfd wait{ends[0], POLLIN, 0};
    char line[8] = {};
    if (::poll(&wait, 1, kBoxWaitMs) != 1 || ::read(ends[0], line, sizeof line) <= 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return fail("the end box never came up");
    }
    ::kill(child, SIGTERM);
    const std::optional<int> status = waitFor(child, kEndWaitMs);
    if (!status) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return fail("the window was still open with its end box after SIGTERM");
    }
    if (!WIFSIGNALED(*status) || WTERMSIG(*status) != SIGTERM) {
        return fail("the window did not end by SIGTERM");
    }
    std::ifstream bucket(app.path() / "www" / "log1" / "K.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(bucket)), {});
    if (text.size() != 73 || !text.ends_with("\r\n")) {
        return fail("the bucket file is not whole");
    }
    return 0;
}

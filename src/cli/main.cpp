#include "cli/cli.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

// A descriptor 0 to 2 that the caller left closed would be taken by the first file opened:
// messages meant for the error stream would land in a bucket file. Each one closed gets
// /dev/null; false when that fails. Standard output gets it for reading only: the summary is
// then lost as to a reader gone, every write failing, and the loss is told and fails the
// command rather than passing unnoticed.
bool openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is this one: those below it are open.
            if (::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY) != fd) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (!openStandardDescriptors()) {
        return static_cast<int>(adif2trovak::CliExit::Failed);
    }
    // A reader that goes away (stderr piped into head) ends the messages, never the
    // conversion: the writes fail instead, and the exit status still tells how it ended.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write fail with "File too large", which the run
    // reports as any failed write, rather than kill the program in the middle of a line.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return static_cast<int>(adif2trovak::runCli(adif2trovak::realFileSystem(), args, std::cout,
                                                std::cerr, ::isatty(STDERR_FILENO) != 0,
                                                &std::cin));
}

// Times one command for bench/run.sh: starts it, waits at most a time limit, and prints
// "wall_seconds peak_rss_kb exit cpu_seconds" on one line.
//
//   run_timed SECONDS OUT ERR COMMAND [ARGUMENT...]
//
// Standard output and error of the command go to the files OUT and ERR. Wall is the monotonic
// clock from just before the fork to the return of wait4; CPU is the user and system time, and
// the peak RSS the largest resident set, that wait4 reports for the command. A command still
// running at the limit is killed and exits with 124, as under timeout(1). The timer starts the
// command itself: a shell's `date` before and after, /usr/bin/time and timeout each cost a fork
// and an exec, 15 to 20 ms on a virtual machine, which every figure carried.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double secondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: run_timed SECONDS OUT ERR COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const long limit = std::strtol(argv[1], nullptr, 10);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (limit <= 0 || out < 0 || err < 0) {
        std::perror("run_timed");
        return 2;
    }
    // SIGCHLD is taken by sigtimedwait, which also gives the time limit.
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, nullptr);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("run_timed: fork");
        return 2;
    }
    if (pid == 0) {
        sigprocmask(SIG_UNBLOCK, &childEnded, nullptr);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execvp(argv[4], argv + 4);
        std::perror("run_timed: exec");
        _exit(127);
    }
    bool killed = false;
    for (;;) {
        const double left = static_cast<double>(limit) - secondsSince(start);
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(left);
        wait.tv_nsec = static_cast<long>((left - static_cast<double>(wait.tv_sec)) * 1e9);
        if (sigtimedwait(&childEnded, nullptr, &wait) == SIGCHLD) {
            break;
        }
        if (errno != EAGAIN && errno != EINTR) {
            std::perror("run_timed: sigtimedwait");
            return 2;
        }
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("run_timed: wait4");
        return 2;
    }
    const double wall = secondsSince(start);
    int exitStatus = 0;
    if (killed) {
        exitStatus = 124;
    } else if (WIFEXITED(status)) {
        exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitStatus = 128 + WTERMSIG(status);
    }
    std::printf("%.4f %ld %d %.4f\n", wall, usage.ru_maxrss, exitStatus,
                seconds(usage.ru_utime) + seconds(usage.ru_stime));
    return 0;
}

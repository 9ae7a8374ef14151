// The command-line program itself, run as a child process: paths as a shell gives them, and
// standard streams that are closed or go nowhere.

#include "io/platform/stop_signals.hpp"
#include "program_command.hpp"
#include "row_names.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;
using testing_support::ProgramCommand;
using testing_support::readFile;
using testing_support::rec;
using testing_support::TempAppFolder;

// Where a standard stream of the child goes.
enum class Stream {
    Captured,   // a file the test reads afterwards
    Closed,     // no descriptor at all
    ReaderGone, // a pipe whose reading end is closed: every write fails with EPIPE
    DeviceFull, // /dev/full: every write fails with ENOSPC
    Held,       // a pipe that the test reads only once the child has filled it
    Fed,        // standard input: a pipe that the test writes ChildSetup::input into
    Silent,     // standard input: a pipe that stays open and empty, a terminal nobody types at
    Endless,    // standard input: a pipe that the test fills with records as long as it is read
};

// What the test does to the child beyond its streams.
struct ChildSetup {
    rlim_t fileSizeLimit = RLIM_INFINITY; // RLIMIT_FSIZE, in bytes
    // Called while the child runs, with the reading end of a Held stream: it may signal the
    // child, and returns what it read.
    std::function<std::string(pid_t child, int held)> whileRunning;
    std::string input; // what a Fed standard input carries
};

// Writes `text` into the descriptor `fd` and closes it, on a thread of its own; a reader that
// goes early ends the writes (EPIPE), never the test.
std::thread feed(int fd, std::string text) {
    return std::thread([fd, text = std::move(text)] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

struct ProgramRun {
    int status = -1; // exit status; 128 + signal when killed
    std::string out;
    std::string err;
    std::uint64_t fed = 0; // bytes that an Endless standard input took
};

// The most an Endless standard input carries: a program that does not stop reads it to its end.
constexpr std::uint64_t kEndlessBytes = std::uint64_t{256} << 20;

// Writes a header and then records into the descriptor `fd` until the reader goes (or the
// most an endless input carries), on a thread of its own, 64 KB a millisecond at most, as a
// fast download; counts the bytes taken in `fed`.
std::thread feedEndlessly(int fd, std::uint64_t& fed) {
    return std::thread([fd, &fed] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::string records;
        while (records.size() < 64 * 1024) {
            records += rec("QQ1AA") + "\r\n";
        }
        const std::string header = "<EOH>\r\n";
        for (std::string_view text = header; fed < kEndlessBytes; text = records) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n <= 0) {
                break;
            }
            fed += static_cast<std::uint64_t>(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
}

// Runs the program with `args` in the folder `cwd`. Everything the child does between fork
// and exec is prepared before the fork.
ProgramRun runProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                      Stream in = Stream::Captured, Stream out = Stream::Captured,
                      Stream err = Stream::Captured, const ChildSetup& setup = {}) {
    const TempAppFolder capture;
    const std::string outFile = (capture.path() / "out").string();
    const std::string errFile = (capture.path() / "err").string();
    const ProgramCommand command(ADIF2TROVAK_CLI, args);
    const std::string folder = cwd.string();

    // For each of the descriptors 0 to 2: the descriptor to put there, or -1 to close it.
    std::array<int, 3> sources{};
    int held = -1;
    int fed = -1;
    int silent = -1;
    const std::array<Stream, 3> streams = {in, out, err};
    for (int fd = 0; fd < 3; ++fd) {
        switch (streams[static_cast<std::size_t>(fd)]) {
        case Stream::Captured:
            sources[static_cast<std::size_t>(fd)] =
                fd == 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC)
                        : ::open((fd == 1 ? outFile : errFile).c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            break;
        case Stream::Closed:
            sources[static_cast<std::size_t>(fd)] = -1;
            break;
        case Stream::ReaderGone: {
            int ends[2];
            EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            ::close(ends[0]);
            sources[static_cast<std::size_t>(fd)] = ends[1];
            break;
        }
        case Stream::DeviceFull:
            sources[static_cast<std::size_t>(fd)] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            break;
        case Stream::Held: {
            int ends[2];
            EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            held = ends[0];
            sources[static_cast<std::size_t>(fd)] = ends[1];
            break;
        }
        case Stream::Fed:
        case Stream::Endless:
        case Stream::Silent: {
            int ends[2];
            EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            (streams[static_cast<std::size_t>(fd)] == Stream::Silent ? silent : fed) = ends[1];
            sources[static_cast<std::size_t>(fd)] = ends[0];
            break;
        }
        }
    }
    const rlimit fileSize{setup.fileSizeLimit, setup.fileSizeLimit};

    const pid_t child = ::fork();
    if (child == 0) {
        // The test's own dispositions must not help the program.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            ::_exit(125);
        }
        // Out of the way of 0 to 2 first, so that no dup2 below overwrites a source.
        for (int& source : sources) {
            if (source >= 0 && source < 3) {
                source = ::fcntl(source, F_DUPFD_CLOEXEC, 3);
            }
        }
        for (int fd = 0; fd < 3; ++fd) {
            const int source = sources[static_cast<std::size_t>(fd)];
            if (source < 0) {
                ::close(fd);
            } else {
                ::dup2(source, fd);
            }
        }
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(command.file(), command.argv());
        ::_exit(127);
    }
    for (const int source : sources) {
        if (source >= 0) {
            ::close(source);
        }
    }
    ProgramRun run;
    std::thread feeding = fed < 0                 ? std::thread()
                          : in == Stream::Endless ? feedEndlessly(fed, run.fed)
                                                  : feed(fed, setup.input);
    std::string heldText;
    if (setup.whileRunning) {
        heldText = setup.whileRunning(child, held);
    }
    if (held >= 0) {
        ::close(held);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (silent >= 0) {
        ::close(silent);
    }
    if (feeding.joinable()) {
        feeding.join();
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(outFile);
    run.err = err == Stream::Held ? heldText : readFile(errFile);
    return run;
}

const std::string kLog = "<EOH>\r\n" + rec("QQ1AA") + "\r\n" + rec("SV8/QQ7ZZZ") + "\r\n" +
                         rec("EA2BB") + "\r\n" + rec("QQ3CC/P", "<MODE:2>CW") + "\r\n";

// The folders below `root` that hold a www/ folder, relative to `root`, sorted ("." for root).
std::vector<std::string> foldersWithWww(const std::filesystem::path& root) {
    std::vector<std::string> folders;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "www") {
            folders.push_back(it->path().parent_path().lexically_relative(root).string());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

struct PathCase {
    const char* name;
    std::vector<std::string> files; // logs to create below the root
    const char* cwd;                // working directory, below the root
    std::vector<std::string> args;  // "{root}" stands for the root's absolute path
    int status;
    std::vector<std::string> written; // folders that get www/log1 and www/log2, sorted
    const char* err; // a line the error stream must hold, behind the prefix; "" for none
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// The table is laid out by hand, one case per line or two.
// clang-format off
const PathCase kPathCases[] = {
    {"absolute", {"logs/a.adi"}, ".", {"{root}/logs/a.adi"}, 0, {"logs"}, ""},
    {"relative", {"logs/a.adi"}, "logs", {"a.adi"}, 0, {"logs"}, ""},
    {"relative_below", {"logs/a.adi"}, ".", {"logs/a.adi"}, 0, {"logs"}, ""},
    {"relative_above", {"logs/a.adi", "other/keep"}, "other", {"../logs/a.adi"}, 0, {"logs"}, ""},
    {"utf8_names", {"журнал/日志.adi"}, ".", {"{root}/журнал/日志.adi"}, 0, {"журнал"}, ""},
    {"blank_in_name", {"my logs/log 1.adi"}, "my logs", {"log 1.adi"}, 0, {"my logs"}, ""},
    {"several_files", {"one/a.adi", "two/b.adi"}, ".", {"one/a.adi", "{root}/two/b.adi"}, 0,
     {"one", "two"}, ""},
    {"dir_option", {"logs/a.adi", "site/keep"}, ".", {"--dir", "site", "logs/a.adi"}, 0,
     {"site"}, ""},
    {"name_like_an_option", {"-a.adi"}, ".", {"--", "-a.adi"}, 0, {"."}, ""},
    {"missing_file", {}, ".", {"nothere.adi"}, 1, {},
     "cannot open the ADIF file 'nothere.adi': No such file or directory"},
    {"missing_file_among_others", {"logs/a.adi"}, ".", {"nothere.adi", "logs/a.adi"}, 1,
     {"logs"}, "cannot open the ADIF file 'nothere.adi': No such file or directory"},
    {"folder_as_file", {"logs/a.adi"}, ".", {"logs"}, 1, {},
     "cannot open the ADIF file 'logs': Is a directory"},
    {"missing_dir_is_made", {"logs/a.adi"}, ".", {"--dir", "new/site", "logs/a.adi"}, 0,
     {"new/site"}, "made the folder 'new/site' (--dir)"},
    {"dir_is_a_file", {"logs/a.adi"}, ".", {"--dir", "logs/a.adi", "logs/a.adi"}, 1, {},
     "cannot use the folder 'logs/a.adi' (--dir): Not a directory"},
    // The window's rules for a typed name ("\", any letter case) are not the shell's.
    {"typed_name_is_no_path", {"logs/my log.adi"}, ".", {"LOGS\\MY LOG.ADI"}, 1, {},
     "ADIF FILE NAME ERROR"},
    // The second export would empty the first one's folder.
    {"two_files_one_folder", {"logs/a.adi", "logs/b.adi"}, ".", {"logs/a.adi", "logs/b.adi"}, 2,
     {}, "'logs/a.adi' and 'logs/b.adi' would both write below '{root}/logs/www'; give one at a "
         "time"},
};
// clang-format on

class CliPaths : public testing::TestWithParam<PathCase> {};

TEST_P(CliPaths, ConvertsEachFileIntoItsFolderOrNamesTheCause) {
    const PathCase& c = GetParam();
    const TempAppFolder root;
    // The root as the program sees it, links resolved (the temporary folder may be one).
    const std::string rootText = std::filesystem::canonical(root.path()).string();
    const auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
            text.replace(at, 6, rootText);
        }
        return text;
    };
    for (const std::string& file : c.files) {
        root.write(file, file.ends_with("keep") ? "" : kLog);
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(expand(arg));
    }
    const ProgramRun run = runProgram(args, root.path() / c.cwd);

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(foldersWithWww(root.path()), c.written);
    for (const std::string& folder : c.written) {
        for (const char* layout : {"log1", "log2"}) {
            EXPECT_FALSE(testing_support::fileNames(root.path() / folder / "www" / layout).empty())
                << folder << " " << layout;
        }
    }
    if (*c.err != '\0') {
        EXPECT_NE(run.err.find("adif2trovak-cli: " + expand(c.err) + "\n"), std::string::npos)
            << run.err;
    }
    // Every line of the program's own goes out behind its name.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("adif2trovak-cli: ") || line.starts_with("Try ")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliPaths, testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The bytes of a file of an output folder; of the manifest, without its time, so that two
// exports of one log compare equal.
std::string outputFile(const std::string& name, const std::string& bytes) {
    return name == "manifest.json" ? testing_support::withoutUpdateTime(bytes) : bytes;
}

// The bucket files and manifests of both layouts below `folder`: name -> bytes (outputFile).
std::map<std::string, std::string> bucketFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const char* layout : {"log1", "log2"}) {
        for (const std::string& name : testing_support::fileNames(folder / "www" / layout)) {
            files[std::string(layout) + "/" + name] =
                outputFile(name, readFile(folder / "www" / layout / name));
        }
    }
    return files;
}

// A log whose every record is rejected, so that messages keep coming while the files are open.
std::string rejectedRecords() {
    std::string log = "<EOH>\r\n";
    for (int i = 0; i < 2000; ++i) {
        log += "<CALL:5>" + std::string(1, static_cast<char>('A' + i % 26)) +
               "Q1AA<QSO_DATE:6>240101<TIME_ON:4>1200<EOR>\r\n";
    }
    return log;
}

struct StreamCase {
    const char* name;
    Stream in, out, err;
    int status;
    const char* err_holds; // with a captured error stream; "" for nothing to check
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

constexpr StreamCase kStreamCases[] = {
    // Closed descriptors would be taken by the input and the bucket files, and the messages
    // and the summary written into them.
    // A closed standard output loses the summary, which fails the command as a reader gone
    // does.
    {"all_closed", Stream::Closed, Stream::Closed, Stream::Closed, 1, ""},
    {"output_streams_closed", Stream::Captured, Stream::Closed, Stream::Closed, 1, ""},
    {"summary_closed", Stream::Captured, Stream::Closed, Stream::Captured, 1,
     "adif2trovak-cli: cannot write the summary to standard output: Bad file descriptor\n"},
    // Stderr piped into a reader that has gone: the messages stop, the conversion goes on.
    {"error_reader_gone", Stream::Captured, Stream::Captured, Stream::ReaderGone, 0, ""},
    // A summary that cannot be written makes the run a failure, and says why.
    {"summary_device_full", Stream::Captured, Stream::DeviceFull, Stream::Captured, 1,
     "adif2trovak-cli: cannot write the summary to standard output: No space left on device\n"},
    {"summary_reader_gone", Stream::Captured, Stream::ReaderGone, Stream::Captured, 1,
     "adif2trovak-cli: cannot write the summary to standard output: Broken pipe\n"},
};

class CliStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(CliStreams, TheConversionCompletesWhateverTheStreams) {
    const StreamCase& c = GetParam();
    const TempAppFolder expected;
    const TempAppFolder app;
    expected.write("log.adi", rejectedRecords());
    app.write("log.adi", rejectedRecords());
    const ProgramRun reference = runProgram({"log.adi"}, expected.path());
    ASSERT_EQ(reference.status, 0) << reference.err;

    const ProgramRun run = runProgram({"log.adi"}, app.path(), c.in, c.out, c.err);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(bucketFiles(app.path()), bucketFiles(expected.path()));
    if (c.out == Stream::Captured) {
        std::string summary = reference.out;
        const std::string from = std::filesystem::canonical(expected.path()).string();
        for (std::size_t at; (at = summary.find(from)) != std::string::npos;) {
            summary.replace(at, from.size(), std::filesystem::canonical(app.path()).string());
        }
        EXPECT_EQ(run.out, summary);
    }
    if (*c.err_holds != '\0') {
        // Told once, though both layouts had a line to write.
        const std::size_t first = run.err.find(c.err_holds);
        EXPECT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(c.err_holds, first + 1), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliStreams, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The number N of "LOG2: N records written" in a summary; -1 when there is none.
long recordsInSummary(const std::string& out) {
    const std::string head = "LOG2: ";
    const std::size_t at = out.find(head);
    return at == std::string::npos ? -1 : std::stol(out.substr(at + head.size()));
}

// Everything left to read from `fd`, to its end.
std::string readToEnd(int fd) {
    std::string text;
    std::array<char, 65536> buffer{};
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

// Ctrl-C in the middle of a run: every record is rejected, and the error stream is a pipe the
// test reads only later, so the program is surely in the middle of its log, blocked on a
// message, when the signal comes.
TEST(CliSignal, CtrlCMidRunLeavesRecordsOneToNAndSaysN) {
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("log.adi", testing_support::logOf(20000, calls, 1));
    ChildSetup setup;
    setup.whileRunning = [](pid_t child, int held) {
        std::array<char, 4096> first{};
        std::string text(first.data(), static_cast<std::size_t>(std::max<ssize_t>(
                                           0, ::read(held, first.data(), first.size()))));
        ::usleep(200 * 1000);
        ::kill(child, SIGINT);
        return text + readToEnd(held);
    };
    const ProgramRun run = runProgram({"--layout", "log2", "log.adi"}, app.path(), Stream::Captured,
                                      Stream::Captured, Stream::Held, setup);

    EXPECT_EQ(run.status, 128 + SIGINT) << run.out;
    const long n = recordsInSummary(run.out);
    ASSERT_GT(n, 0) << run.out;
    EXPECT_LT(n, 20000);
    EXPECT_EQ(testing_support::promiseBroken(app.path() / "www" / "log2", calls, n), "");
    const std::string folder = (std::filesystem::canonical(app.path()) / "www" / "log2").string();
    EXPECT_NE(run.err.find("adif2trovak-cli: the run was interrupted by SIGINT; '" + folder +
                           "' holds records 1 to " + std::to_string(n) + "\n"),
              std::string::npos)
        << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 400));
    EXPECT_NE(run.out.find("(the run was interrupted)"), std::string::npos) << run.out;
}

// A stop signal while the program reads standard input: it ends at once, exports nothing, and
// says so.
struct StandardInputStop {
    const char* name;
    Stream in;
    int signal;
};

const StandardInputStop kStandardInputStops[] = {
    // Input that does not come: the pipe stays open, and only the signal can end the wait.
    {"silent_input_ends_the_wait", Stream::Silent, SIGINT},
    // Input that streams in without end (a download that never finishes): the copy stops at
    // its next piece, long before the stream's end.
    {"endless_input_ends_the_copy", Stream::Endless, SIGTERM},
};

class CliStandardInputStop : public testing::TestWithParam<StandardInputStop> {};

TEST_P(CliStandardInputStop, EndsAtOnceAndExportsNothing) {
    const StandardInputStop& c = GetParam();
    const TempAppFolder app;
    std::filesystem::create_directories(app.path() / "out");
    ChildSetup setup;
    setup.whileRunning = [signal = c.signal](pid_t child, int) {
        ::usleep(400 * 1000);
        ::kill(child, signal);
        return std::string();
    };
    const ProgramRun run = runProgram({"--dir", "out", "-"}, app.path(), c.in, Stream::Captured,
                                      Stream::Captured, setup);

    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    EXPECT_EQ(run.err, "adif2trovak-cli: standard input: the reading was interrupted by " +
                           signalName(c.signal) + "; it was not exported\n");
    EXPECT_EQ(run.out, "");
    EXPECT_LT(run.fed, kEndlessBytes / 2);
    EXPECT_EQ(foldersWithWww(app.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(CliSignal, CliStandardInputStop, testing::ValuesIn(kStandardInputStops),
                         testing_support::rowName);

// A file-size limit, as hosting accounts set (ulimit -f): a write that goes beyond it fails
// like a full disk, rather than killing the program in the middle of a line.
TEST(CliSignal, FileSizeLimitIsAFailedWriteThatKeepsTheOutputPromise) {
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("log.adi", testing_support::logOf(3000, calls));
    ChildSetup setup;
    setup.fileSizeLimit = 20 * 1024;
    const ProgramRun run = runProgram({"--layout", "log2", "log.adi"}, app.path(), Stream::Captured,
                                      Stream::Captured, Stream::Captured, setup);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the bucket file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": File too large\n"), std::string::npos) << run.err;
    const long n = recordsInSummary(run.out);
    ASSERT_GE(n, 0) << run.out;
    EXPECT_LT(n, 3000);
    EXPECT_EQ(testing_support::promiseBroken(app.path() / "www" / "log2", calls, n), "");
}

// An atomic export (--atomic) into a folder a web server serves: whatever a reader of the
// folder opens at any moment is a whole bucket file of one complete export.
std::string logOfPrefixes(const std::vector<std::string>& prefixes, int records) {
    std::string adif = "<EOH>\r\n";
    for (int n = 0; n < records; ++n) {
        adif += rec(prefixes[static_cast<std::size_t>(n) % prefixes.size()] + std::to_string(n)) +
                "\r\n";
    }
    return adif;
}

// The LOG2 bucket files and the manifest of a folder: name -> bytes (outputFile).
std::map<std::string, std::string> outputFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : testing_support::fileNames(folder)) {
        files[name] = outputFile(name, readFile(folder / name));
    }
    return files;
}

TEST(CliAtomic, AReaderFindsEveryBucketWholeOldOrNewThroughFiftyExports) {
    const TempAppFolder app;
    // Q and S in both logs with other lines, D only in the first, K only in the second.
    app.write("a.adi", logOfPrefixes({"QQ", "SV", "DL"}, 3000));
    app.write("b.adi", logOfPrefixes({"QQ", "SV", "KK"}, 2000));
    const auto out = app.path() / "out";
    std::filesystem::create_directories(out);
    std::array<std::map<std::string, std::string>, 2> versions;
    for (std::size_t v = 0; v < 2; ++v) {
        const std::string log = v == 0 ? "a.adi" : "b.adi";
        ASSERT_EQ(runProgram({"-q", "--layout", "log2", "--dir", "out", log}, app.path()).status,
                  0);
        versions[v] = outputFiles(out / "www" / "log2");
    }
    ASSERT_EQ(versions[0].size(), 4U);
    ASSERT_EQ(versions[1].size(), 4U);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::string wrong; // the first read that was neither version, written by the reader only
    std::thread reader([&] {
        // The manifest too, which stands in both: never missing, never torn.
        const std::array<std::string, 5> names = {"Q.txt", "S.txt", "D.txt", "K.txt",
                                                  "manifest.json"};
        while (!done.load()) {
            for (const std::string& name : names) {
                std::ifstream file(out / "www" / "log2" / name, std::ios::binary);
                const bool inBoth = versions[0].count(name) != 0 && versions[1].count(name) != 0;
                if (!file) {
                    if (inBoth && wrong.empty()) {
                        wrong = name + " was missing";
                    }
                    continue;
                }
                const std::string bytes =
                    outputFile(name, std::string((std::istreambuf_iterator<char>(file)),
                                                 std::istreambuf_iterator<char>()));
                const bool whole = (versions[0].count(name) != 0 && bytes == versions[0][name]) ||
                                   (versions[1].count(name) != 0 && bytes == versions[1][name]);
                if (!whole && wrong.empty()) {
                    wrong = name + " held " + std::to_string(bytes.size()) + " bytes of neither";
                }
                ++reads;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        const ProgramRun run = runProgram(
            {"-q", "--atomic", "--layout", "log2", "--dir", "out", i % 2 == 0 ? "a.adi" : "b.adi"},
            app.path());
        EXPECT_EQ(run.status, 0) << run.err;
    }
    done = true;
    reader.join();

    EXPECT_EQ(wrong, "");
    EXPECT_GT(reads.load(), 200);
    EXPECT_EQ(outputFiles(out / "www" / "log2"), versions[1]);
}

// Atomic exports that end early, each in its own way: the previous export stays byte for byte,
// and no file of the failed run is left behind.
struct AtomicEndCase {
    const char* name;
    int signal; // sent while the program is in the middle of its log; 0: none
    const char* log;
    int status;
};

const AtomicEndCase kAtomicEnds[] = {
    {"no_header", 0, "<CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n", 1},
    {"sigterm", SIGTERM, nullptr, 128 + SIGTERM},
    // A killed run leaves its staged files at most; the next export clears them (below).
    {"sigkill", SIGKILL, nullptr, 128 + SIGKILL},
};

class CliAtomicEnd : public testing::TestWithParam<AtomicEndCase> {};

TEST_P(CliAtomicEnd, LeavesThePreviousExportAsItWas) {
    const AtomicEndCase& c = GetParam();
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("old.adi", logOfPrefixes({"QQ", "DL"}, 500));
    // Every record rejected, and the messages into a pipe read only later: the program waits
    // in the middle of its log when the signal comes.
    app.write("new.adi",
              c.log != nullptr ? std::string(c.log) : testing_support::logOf(20000, calls, 1));
    ASSERT_EQ(runProgram({"-q", "--layout", "log2", "--dir", ".", "old.adi"}, app.path()).status,
              0);
    const auto folder = app.path() / "www" / "log2";
    const auto before = outputFiles(folder);

    ChildSetup setup;
    setup.whileRunning = [&](pid_t child, int held) {
        std::array<char, 4096> first{};
        const ssize_t n = ::read(held, first.data(), first.size());
        if (c.signal != 0) {
            ::usleep(200 * 1000);
            ::kill(child, c.signal);
        }
        return std::string(first.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))) +
               readToEnd(held);
    };
    const ProgramRun run =
        runProgram({"--atomic", "--layout", "log2", "--dir", ".", "new.adi"}, app.path(),
                   Stream::Captured, Stream::Captured, Stream::Held, setup);
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.signal != SIGKILL) {
        EXPECT_EQ(outputFiles(folder), before);
        EXPECT_NE(run.out.find("nothing published"), std::string::npos) << run.out;
        // Every message says so too, and counts no record that was never published.
        const std::string folderName =
            "'" + (std::filesystem::canonical(app.path()) / "www" / "log2").string() + "'";
        EXPECT_NE(run.err.find("; " + folderName + " keeps its previous export\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find(folderName + " holds"), std::string::npos) << run.err;
        return;
    }
    // Killed: the published files are the old ones, whatever else stands beside them.
    for (const auto& [name, bytes] : before) {
        EXPECT_EQ(outputFile(name, readFile(folder / name)), bytes) << name;
    }
    app.write("next.adi", logOfPrefixes({"QQ", "KK"}, 300));
    ASSERT_EQ(
        runProgram({"-q", "--atomic", "--layout", "log2", "--dir", ".", "next.adi"}, app.path())
            .status,
        0);
    const auto after = outputFiles(folder);
    EXPECT_EQ(after.size(), 3U) << "only Q.txt, K.txt and the manifest";
    EXPECT_EQ(after.count("K.txt"), 1U);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliAtomicEnd, testing::ValuesIn(kAtomicEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is no log (no <EOH>, empty, or ending on its header's line; an empty standard
// input, as a download that failed gives): its messages name it and say that each folder keeps
// its previous export, which stays byte for byte in both layouts, in place and atomic.
struct NoLogCase {
    const char* name;
    const char* log;      // "new.adi"; nullptr: an empty standard input instead
    const char* messages; // of one layout; {file} and {folder} as the program names them
    const char* ending;   // of the summary line
    friend void PrintTo(const NoLogCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* kNoHeaderMessages =
    "adif2trovak-cli: END OF ADIF2TROvak EXPORT\n"
    "adif2trovak-cli: new path {folder} with your data\n"
    "adif2trovak-cli: SORRY NO <EOH> HEADER IN ADIF FILE\n"
    "adif2trovak-cli: no <EOH> header in the ADIF file {file}; {folder} keeps its previous "
    "export\n";

const NoLogCase kNoLogs[] = {
    {"no_header", "<CALL:5>QQ1AA<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\r\n", kNoHeaderMessages,
     "(no <EOH> header)"},
    {"zero_bytes", "", kNoHeaderMessages, "(no <EOH> header)"},
    {"line_ends_only", "\r\n\r\n", kNoHeaderMessages, "(no <EOH> header)"},
    {"empty_standard_input", nullptr, kNoHeaderMessages, "(no <EOH> header)"},
    {"header_on_last_line", "<ADIF_VER:5>3.1.4<EOH>\r\n",
     "adif2trovak-cli: CHECK MINIMAL IMPORT QSOs!\n"
     "adif2trovak-cli: nothing follows the header's line in the ADIF file {file}; {folder} keeps "
     "its previous export\n",
     "(the run failed: nothing follows the header's line in the ADIF file)"},
};

class CliNoLog : public testing::TestWithParam<std::tuple<NoLogCase, bool>> {};

TEST_P(CliNoLog, NamesItAndLeavesThePreviousExportAsItWas) {
    const auto& [c, atomic] = GetParam();
    const TempAppFolder app;
    app.write("old.adi", kLog);
    ASSERT_EQ(runProgram({"-q", "--dir", ".", "old.adi"}, app.path()).status, 0);
    const auto before = bucketFiles(app.path());
    ASSERT_FALSE(before.empty());
    std::vector<std::string> args = {"--dir", "."};
    if (atomic) {
        args.push_back("--atomic");
    }
    args.push_back(c.log != nullptr ? "new.adi" : "-");
    if (c.log != nullptr) {
        app.write("new.adi", c.log);
    }
    const ProgramRun run =
        runProgram(args, app.path(), c.log != nullptr ? Stream::Captured : Stream::Fed);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(bucketFiles(app.path()), before);
    std::string err;
    std::string out;
    for (const char* layout : {"log1", "log2"}) {
        const std::string folder =
            "'" + (std::filesystem::canonical(app.path()) / "www" / layout).string() + "'";
        std::string messages = c.messages;
        for (std::size_t at; (at = messages.find("{folder}")) != std::string::npos;) {
            messages.replace(at, 8, folder);
        }
        messages.replace(messages.find("{file}"), 6, c.log != nullptr ? "'new.adi'" : "'-'");
        err += messages;
        out += std::string(layout == std::string("log1") ? "LOG1" : "LOG2") +
               ": nothing published from " + (c.log != nullptr ? "'new.adi'" : "standard input") +
               ", " + folder + " keeps its previous export " + c.ending + "\n";
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, out);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliNoLog,
                         testing::Combine(testing::ValuesIn(kNoLogs), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_atomic" : "_in_place");
                         });

// A device that fills (a tmpfs of 512 KB mounted over www; only root may mount one): the summary
// of the failed export gives the system's reason in each form, and an atomic export's messages
// and summary say that the previous export stands, with no count of records never published.
struct FullDeviceCase {
    const char* name;
    std::vector<std::string> options;
    const char* summaryEnd; // the LOG2 summary line's end; {folder} is the output folder
    friend void PrintTo(const FullDeviceCase& c, std::ostream* os) { *os << c.name; }
};

const FullDeviceCase kFullDevices[] = {
    {"text", {}, " (the run failed: No space left on device)\n"},
    {"tsv", {"--summary", "tsv"}, "\t0\tNo space left on device\n"},
    {"json", {"--summary", "json"}, ",\"unconverted\":0,\"reason\":\"No space left on device\"}\n"},
    {"atomic_text",
     {"--atomic"},
     "LOG2: nothing published from 'log.adi', {folder} keeps its previous export (the run "
     "failed: No space left on device)\n"},
};

class CliFullDevice : public testing::TestWithParam<FullDeviceCase> {};

TEST_P(CliFullDevice, SummaryGivesTheReasonAndMessagesWhatStands) {
    const FullDeviceCase& c = GetParam();
    const TempAppFolder app;
    const auto www = app.path() / "www";
    std::filesystem::create_directories(www);
    if (::mount("tmpfs", www.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "); run the tests as root to fill a real device";
    }
    app.write("old.adi", kLog);
    std::vector<std::string> calls;
    app.write("log.adi", testing_support::logOf(20000, calls));
    ProgramRun run;
    std::map<std::string, std::string> before;
    if (runProgram({"-q", "--layout", "log2", "--dir", ".", "old.adi"}, app.path()).status == 0) {
        before = bucketFiles(app.path());
        std::vector<std::string> args = c.options;
        for (const char* arg : {"--layout", "log2", "--dir", ".", "log.adi"}) {
            args.push_back(arg);
        }
        run = runProgram(args, app.path());
    }
    ::umount2(www.c_str(), MNT_DETACH);

    ASSERT_FALSE(before.empty());
    EXPECT_EQ(run.status, 1) << run.err;
    std::string end = c.summaryEnd;
    const std::string folder =
        "'" + (std::filesystem::canonical(app.path()) / "www" / "log2").string() + "'";
    if (const std::size_t at = end.find("{folder}"); at != std::string::npos) {
        end.replace(at, 8, folder);
    }
    EXPECT_TRUE(run.out.ends_with(end)) << run.out;
    EXPECT_NE(run.out.find("failed"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.err.find(": No space left on device"), std::string::npos) << run.err;
    if (std::find(c.options.begin(), c.options.end(), "--atomic") != c.options.end()) {
        EXPECT_NE(run.err.find("adif2trovak-cli: Error on import, try repeating import: nothing "
                               "was published, the previous export stands\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("; " + folder + " keeps its previous export\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("QSONr"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFullDevice, testing::ValuesIn(kFullDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// A log that comes as a stream: standard input ("-", /dev/stdin) or a FIFO, read to its end
// however long, its bucket files the same as those of the log on disk. Larger than a pipe
// holds, so that it is read while the test still writes it.
struct StreamInputCase {
    const char* name;
    std::vector<std::string> args; // run in the app folder; "log.fifo" is a FIFO there
    int status;
    const char* written; // the folder below the app folder that gets www; "" for none
    const char* err;     // a line the error stream must hold, behind the prefix
    friend void PrintTo(const StreamInputCase& c, std::ostream* os) { *os << c.name; }
};

const StreamInputCase kStreamInputs[] = {
    {"dash", {"--dir", "out", "-"}, 0, "out", ""},
    // Cut in its last record, which no export converts: named by its size and place.
    {"dash_cut",
     {"--dir", "out", "-"},
     0,
     "out",
     "standard input: 17 bytes from byte {last} to the end hold no complete record (no <EOR>) "
     "and were not converted"},
    {"dev_stdin", {"--dir", "out", "/dev/stdin"}, 0, "out", ""},
    {"fifo", {"log.fifo"}, 0, ".", ""},
    {"fifo_atomic", {"--atomic", "--dir", "out", "log.fifo"}, 0, "out", ""},
    {"dash_needs_dir",
     {"-"},
     2,
     "",
     "standard input ('-') has no folder: give the folder to write below with --dir FOLDER"},
    // Never /dev/www: the system's folders get no bucket file.
    {"dev_stdin_needs_dir",
     {"/dev/stdin"},
     2,
     "",
     "'/dev/stdin' lies in a folder of the system: give the folder to write below with --dir "
     "FOLDER"},
    {"watch_needs_a_file",
     {"--watch", "--dir", "out", "-"},
     2,
     "",
     "option '--watch' follows a log on disk, not '-'"},
};

class CliStreamInput : public testing::TestWithParam<StreamInputCase> {};

TEST_P(CliStreamInput, ReadsTheStreamToItsEnd) {
    const StreamInputCase& c = GetParam();
    std::vector<std::string> calls;
    const std::string log = testing_support::logOf(6000, calls);
    ASSERT_GT(log.size(), 256U * 1024);
    const TempAppFolder expected;
    expected.write("log.adi", log);
    ASSERT_EQ(runProgram({"-q", "log.adi"}, expected.path()).status, 0);

    const TempAppFolder app;
    std::filesystem::create_directories(app.path() / "out");
    const auto fifo = app.path() / "log.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const bool viaFifo = std::find(c.args.begin(), c.args.end(), "log.fifo") != c.args.end();
    ChildSetup setup;
    std::thread writer;
    if (viaFifo) {
        // Opening a FIFO for writing waits for its reader.
        writer = std::thread([&] { feed(::open(fifo.c_str(), O_WRONLY), log).join(); });
    } else {
        // The cut case ends inside a record, which converts to nothing more.
        setup.input = log + (std::string_view(c.name) == "dash_cut" ? "<CALL:5>QQ9XX<QSO" : "");
    }
    const ProgramRun run = runProgram(c.args, app.path(), viaFifo ? Stream::Captured : Stream::Fed,
                                      Stream::Captured, Stream::Captured, setup);
    if (writer.joinable()) {
        if (run.status != 0) {
            // No reader came: one of the test's own lets the writer go.
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            writer.join();
            ::close(reader);
        } else {
            writer.join();
        }
    }

    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.written != '\0') {
        EXPECT_EQ(bucketFiles(app.path() / c.written), bucketFiles(expected.path()));
        EXPECT_NE(run.out.find("LOG2: 6000 records written"), std::string::npos) << run.out;
    } else {
        EXPECT_EQ(foldersWithWww(app.path()), std::vector<std::string>{});
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/www"));
    if (*c.err != '\0') {
        std::string line = c.err;
        if (const std::size_t at = line.find("{last}"); at != std::string::npos) {
            line.replace(at, 6, std::to_string(log.size()));
        }
        EXPECT_NE(run.err.find("adif2trovak-cli: " + line + "\n"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliStreamInput, testing::ValuesIn(kStreamInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// --then runs once per FILE after its exports, with its output on standard error only: the
// summary on standard output stays the program's; a command that fails makes the status 1.
TEST(CliThen, RunsOncePerFileAndKeepsTheSummaryClean) {
    const TempAppFolder app;
    app.write("a/log.adi", logOfPrefixes({"QQ"}, 3));
    app.write("b/log.adi", logOfPrefixes({"SV"}, 2));
    const ProgramRun run =
        runProgram({"--summary", "tsv", "--then",
                    "echo \"upload $ADIF2TROVAK_LOG1_STATUS $ADIF2TROVAK_LOG2_RECORDS\"; exit 4",
                    "a/log.adi", "b/log.adi"},
                   app.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("upload"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
    EXPECT_NE(run.err.find("upload completed 3\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("upload completed 2\n"), std::string::npos) << run.err;
    const std::string failed = "adif2trovak-cli: the command of --then failed: it exited with "
                               "status 4\n";
    const auto first = run.err.find(failed);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(failed, first + 1), std::string::npos) << run.err;
}

} // namespace
} // namespace adif2trovak

// The watch of a log (--watch): the parts (the settle time, the options) and the command-line
// program itself, run as a child process while the test plays a small logger beside it. The
// watcher of a folder is io's (tests/io); the look at the end of a log still being written is
// record's (tests/record).

#include "cli/watch.hpp"
#include "program_command.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace adif2trovak {
namespace {

using namespace std::chrono_literals;
using testing_support::ProgramCommand;
using testing_support::readFile;
using testing_support::rec;
using testing_support::TempAppFolder;

TEST(WatchSettle, ReadsSecondsToTheMillisecond) {
    const std::pair<const char*, std::optional<std::chrono::milliseconds>> cases[] = {
        {"2", 2000ms},           {"0.25", 250ms},        {"0", 0ms},           {"3600", 3600000ms},
        {".5", 500ms},           {"1.", 1000ms},         {"", std::nullopt},   {"-1", std::nullopt},
        {"1e3", std::nullopt},   {"3601", std::nullopt}, {"2s", std::nullopt}, {" 2", std::nullopt},
        {"1.2.3", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(settleTime(text), expected) << text;
    }
}

// --watch and --settle on the command line: one FILE, a settle time in seconds.
TEST(WatchOptions, UsageErrorsNameTheOption) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--watch", "a.adi", "b.adi"}, "option '--watch' follows one FILE"},
        {{"--settle", "1", "a.adi"}, "option '--settle' goes with '--watch'"},
        {{"--watch", "--settle", "soon", "a.adi"},
         "option '--settle' takes SECONDS from 0 to 3600"},
        {{"--watch", "--settle"}, "option '--settle' takes SECONDS from 0 to 3600"},
        {{"--max-wait", "5", "a.adi"}, "option '--max-wait' goes with '--watch'"},
        {{"--watch", "--max-wait=-1", "a.adi"}, "option '--max-wait' takes SECONDS from 0 to 3600"},
    };
    for (const auto& [args, message] : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runCli(realFileSystem(), args, out, err), CliExit::Usage) << message;
        EXPECT_NE(err.str().find(std::string("adif2trovak-cli: ") + message + "\n"),
                  std::string::npos)
            << err.str();
    }
}

// ---- the program, with a logger beside it ---------------------------------------------------

// Appends `bytes` to a file with one write of the system.
void appendTo(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The watching program as a child process: its standard output is read line by line as it
// comes, its error stream goes to a file.
class WatchProgram {
public:
    WatchProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd);
    ~WatchProgram();
    WatchProgram(const WatchProgram&) = delete;
    WatchProgram& operator=(const WatchProgram&) = delete;

    /// The next line of its standard output (without the line end); nothing when the program
    /// closed it, or when none came in a minute (the program hangs: the test fails then).
    std::optional<std::string> nextLine() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 60s, [&] { return !m_lines.empty() || m_closed; });
        if (m_lines.empty()) {
            return std::nullopt;
        }
        std::string line = std::move(m_lines.front());
        m_lines.pop_front();
        return line;
    }
    /// Asks it to stop as an operator does (SIGTERM; on Windows Ctrl-Break), and waits for
    /// its end: its exit status; nothing where the request cannot be sent.
    std::optional<int> stop();
    std::string errors() const { return readFile(m_capture.path() / "err"); }

private:
    void readOutput();
    // Reads some bytes of the output; 0 at its end.
    std::size_t readSome(char* buffer, std::size_t size);

    TempAppFolder m_capture;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_lines;
    bool m_closed = false;
    std::thread m_reader;
#ifdef _WIN32
    PROCESS_INFORMATION m_process{};
    HANDLE m_output = nullptr;
#else
    pid_t m_child = -1;
    int m_output = -1;
#endif
};

void WatchProgram::readOutput() {
    std::string pending;
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = readSome(buffer.data(), buffer.size())) > 0;) {
        pending.append(buffer.data(), got);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            pending.erase(0, end + 1);
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(std::move(line));
            m_changed.notify_all();
        }
    }
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

#ifdef _WIN32

WatchProgram::WatchProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::wstring commandLine = L"\"" + std::filesystem::path(ADIF2TROVAK_CLI).wstring() + L"\"";
    for (const std::string& arg : args) {
        commandLine += L" \"" + utf8Path(arg).wstring() + L"\"";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outputWrite = nullptr;
    ::CreatePipe(&m_output, &outputWrite, &inherit, 0);
    ::SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);
    const auto errFile = m_capture.path() / "err";
    const HANDLE err = ::CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputWrite;
    startup.hStdError = err;
    // A group of its own, so that Ctrl-Break can be sent to it alone.
    const BOOL started =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_NEW_PROCESS_GROUP, nullptr, cwd.c_str(), &startup, &m_process);
    EXPECT_TRUE(started) << ::GetLastError();
    ::CloseHandle(outputWrite);
    ::CloseHandle(err);
    m_reader = std::thread([this] { readOutput(); });
}

std::size_t WatchProgram::readSome(char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(m_output, buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return 0;
    }
    return got;
}

std::optional<int> WatchProgram::stop() {
    // Wine delivers no console events to another process (GenerateConsoleCtrlEvent fails):
    // there the program is ended without one, and how it ends is not known.
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, m_process.dwProcessId)) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, INFINITE);
        return std::nullopt;
    }
    EXPECT_EQ(::WaitForSingleObject(m_process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 0;
    ::GetExitCodeProcess(m_process.hProcess, &status);
    return static_cast<int>(status);
}

WatchProgram::~WatchProgram() {
    DWORD status = 0;
    if (::GetExitCodeProcess(m_process.hProcess, &status) && status == STILL_ACTIVE) {
        ::TerminateProcess(m_process.hProcess, 1);
    }
    m_reader.join();
    ::CloseHandle(m_output);
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

#else

// Starts the program in `cwd` with its standard output on the descriptor `out` and its error
// stream in the file `errFile`; closes `out` here. Its process id.
pid_t startProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd, int out,
                   const std::filesystem::path& errFile) {
    const ProgramCommand command(ADIF2TROVAK_CLI, args);
    const std::string folder = cwd.string();
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(command.file(), command.argv());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    return child;
}

WatchProgram::WatchProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    m_child = startProgram(args, cwd, ends[1], m_capture.path() / "err");
    m_output = ends[0];
    m_reader = std::thread([this] { readOutput(); });
}

std::size_t WatchProgram::readSome(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(m_output, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

std::optional<int> WatchProgram::stop() {
    ::kill(m_child, SIGTERM);
    int status = 0;
    ::waitpid(m_child, &status, 0);
    m_child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

WatchProgram::~WatchProgram() {
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    m_reader.join();
    ::close(m_output);
}

#endif

// The bucket files and the manifest (without its time) of www/log2 below `app`: name -> bytes.
std::map<std::string, std::string> published(const std::filesystem::path& app) {
    std::map<std::string, std::string> files;
    for (const std::string& name : testing_support::fileNames(app / "www" / "log2")) {
        const std::string bytes = readFile(app / "www" / "log2" / name);
        files[name] = name == "manifest.json" ? testing_support::withoutUpdateTime(bytes) : bytes;
    }
    return files;
}

// What a plain LOG2 export of the log `bytes` publishes.
std::map<std::string, std::string> plainExport(const std::string& bytes) {
    const TempAppFolder app;
    app.write("log.adi", bytes);
    testing_support::RecordingFrontEnd frontEnd;
    Exporter exporter(app.path(), frontEnd);
    exporter.exportFile(app.path() / "log.adi", Layout::Log2);
    return published(app.path());
}

// The number N of "LOG2: N records" in a line of the watch; -1 when it is no export's line.
long recordsIn(const std::string& line) {
    const std::size_t at = line.find("LOG2: ");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + 6));
}

// A small logger: it keeps the log in the app folder and knows each version it wrote.
class FakeLogger {
public:
    explicit FakeLogger(const TempAppFolder& app) : m_file(app.path() / "log.adi") {
        m_log = "<ADIF_VER:5>3.1.4<EOH>\r\n";
        for (int n = 0; n < 3; ++n) {
            addRecord();
        }
        writeWhole(m_file, m_log);
        m_versions.push_back(m_log);
    }

    /// Appends one record, in one write.
    void append() {
        appendTo(m_file, addRecord());
        m_versions.push_back(m_log);
    }
    /// Writes the log with one record more into a new file and renames it over the old.
    void rewriteAndRename() {
        addRecord();
        const auto fresh = m_file.parent_path() / "log.adi.new";
        writeWhole(fresh, m_log);
        std::filesystem::rename(fresh, m_file);
        m_versions.push_back(m_log);
    }
    /// Writes the log with one record more as a LoTW report, which closes with an end marker
    /// behind its last record, into a new file renamed over the old.
    void rewriteAsReport() {
        addRecord();
        const auto fresh = m_file.parent_path() / "log.adi.new";
        writeWhole(fresh, m_log + "\r\n<APP_LoTW_EOF>\r\n");
        std::filesystem::rename(fresh, m_file);
        m_versions.push_back(m_log + "\r\n<APP_LoTW_EOF>\r\n");
    }
    /// Empties the log and writes it again as far as the middle of its last record; finish()
    /// writes the rest.
    void truncateAndWriteHalf() {
        addRecord();
        m_rest = m_log.substr(m_log.size() - 20);
        writeWhole(m_file, m_log.substr(0, m_log.size() - 20));
    }
    void finish() {
        appendTo(m_file, std::exchange(m_rest, {}));
        m_versions.push_back(m_log);
    }

    const std::string& log() const { return m_log; }
    /// Each whole log it has written, in order.
    const std::vector<std::string>& versions() const { return m_versions; }
    long records() const { return m_records; }

private:
    std::string addRecord() {
        ++m_records;
        const std::string record = rec("QQ" + std::to_string(m_records) + "W") + "\r\n";
        m_log += record;
        return record;
    }
    static void writeWhole(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path m_file;
    std::string m_log;
    std::string m_rest;
    std::vector<std::string> m_versions;
    long m_records = 0;
};

// The program watching a log that the logger writes, past its first export.
class WatchedLog : public testing::Test {
protected:
    explicit WatchedLog(std::vector<std::string> timing = {"--settle", "0.2"})
        : m_program(withTiming({"--watch", "--layout", "log2", "-q", "log.adi"}, timing),
                    m_app.path()) {}

    static std::vector<std::string> withTiming(std::vector<std::string> args,
                                               const std::vector<std::string>& timing) {
        args.insert(args.begin() + 1, timing.begin(), timing.end());
        return args;
    }

    void SetUp() override {
        ASSERT_EQ(recordsIn(nextLine()), m_logger.records());
        EXPECT_EQ(published(m_app.path()), plainExport(m_logger.log()));
#ifndef _WIN32
        // A reader of the published file all along, as a web server is. (On Windows a file
        // open for reading may not be replaced: a reader there is the export's own test.)
        m_sampler = std::thread([this] { sample(); });
#endif
    }

    // Whatever the reader found was the file of a plain export of a whole log the logger
    // wrote: never a log caught in the middle, never a file half written or missing.
    void TearDown() override {
        m_sampling = false;
        if (m_sampler.joinable()) {
            m_sampler.join();
        }
        std::set<std::string> exports;
        for (const std::string& version : m_logger.versions()) {
            exports.insert(plainExport(version)["Q.txt"]);
        }
        for (const std::string& seen : m_seen) {
            EXPECT_EQ(exports.count(seen), 1u)
                << "a published Q.txt of " << std::count(seen.begin(), seen.end(), '\n')
                << " lines is no export of a whole log: " << seen.substr(0, 80);
        }
    }

    void sample() {
        const auto file = m_app.path() / "www" / "log2" / "Q.txt";
        while (m_sampling) {
            m_seen.insert(readFile(file));
            std::this_thread::sleep_for(1ms);
        }
    }

    // The next line, which must come.
    std::string nextLine() {
        const auto line = m_program.nextLine();
        EXPECT_TRUE(line) << m_program.errors();
        return line.value_or("");
    }
    // Waits for the next export, over lines that say the log was not exported; its records.
    long nextExport() {
        for (;;) {
            const std::string line = nextLine();
            if (line.find("not exported") == std::string::npos) {
                return recordsIn(line);
            }
        }
    }
    // Stops the program: it ends at once and cleanly, with nothing more exported.
    void stopCleanly() {
        const auto status = m_program.stop();
        EXPECT_EQ(m_program.nextLine(), std::nullopt);
        if (!status) {
            return;
        }
        EXPECT_EQ(status, 0) << m_program.errors();
        EXPECT_NE(m_program.errors().find("adif2trovak-cli: stopped by "), std::string::npos)
            << m_program.errors();
    }

    TempAppFolder m_app;
    FakeLogger m_logger{m_app};
    WatchProgram m_program;
    std::atomic<bool> m_sampling{true};
    std::set<std::string> m_seen; // the sampler's, until it is joined
    std::thread m_sampler;
};

// The same with a settle time that no test outlasts.
class WatchedLogSettlingLong : public WatchedLog {
protected:
    WatchedLogSettlingLong() : WatchedLog({"--settle", "600"}) {}
};

// A logger that never rests for the settle time, as in a contest.
class WatchedBusyLog : public WatchedLog {
protected:
    WatchedBusyLog() : WatchedLog({"--settle", "1", "--max-wait", "2"}) {}
};

// A change of the logger, and how many times the test makes it.
struct ChangeCase {
    const char* name;
    void (*change)(FakeLogger&);
    int rounds;
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
};

const ChangeCase kChangeCases[] = {
    {"appended_record", [](FakeLogger& logger) { logger.append(); }, 3},
    // A logger that writes a new file and renames it over the old one changes no byte of the
    // file the watch first saw: the folder's notifications follow it all the same.
    {"new_file_renamed_over_the_log", [](FakeLogger& logger) { logger.rewriteAndRename(); }, 2},
    // A LoTW report downloaded again: its end marker is no record being written.
    {"lotw_report_downloaded_again", [](FakeLogger& logger) { logger.rewriteAsReport(); }, 2},
    // A hundred writes within the settle time are one change: the one export that follows
    // holds them all. They are a millisecond apart, so that a watch that did not wait for
    // quiet would find the log in the middle of them.
    {"burst_of_a_hundred_writes",
     [](FakeLogger& logger) {
         for (int write = 0; write < 100; ++write) {
             logger.append();
             std::this_thread::sleep_for(1ms);
         }
     },
     1},
};

class FollowsTheLogger : public WatchedLog, public testing::WithParamInterface<ChangeCase> {};

TEST_P(FollowsTheLogger, EachChangeGivesOneExportOfTheWholeLog) {
    const ChangeCase& c = GetParam();
    for (int round = 0; round < c.rounds; ++round) {
        c.change(m_logger);
        EXPECT_EQ(nextExport(), m_logger.records());
        EXPECT_EQ(published(m_app.path()), plainExport(m_logger.log()));
    }
    stopCleanly();
}

INSTANTIATE_TEST_SUITE_P(Watch, FollowsTheLogger, testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// --then: an upload that copies www elsewhere, each copy into a folder of its own, numbered.
class WatchedLogUploaded : public WatchedLog {
protected:
    WatchedLogUploaded()
        : WatchedLog({"--settle", "0.2", "--then",
                      "n=$(ls ../uploads 2>/dev/null | wc -l); mkdir -p ../uploads/$n && "
                      "cp -R . ../uploads/$n"}) {}
};

TEST_F(WatchedLogUploaded, CopiesWwwAfterEachExport) {
    const auto copyOf = [&](int n) {
        std::map<std::string, std::string> files;
        const auto folder = m_app.path() / "uploads" / std::to_string(n) / "log2";
        for (int i = 0; i < 1000 && !std::filesystem::exists(folder / "manifest.json"); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        for (const std::string& name : testing_support::fileNames(folder)) {
            const std::string bytes = readFile(folder / name);
            files[name] =
                name == "manifest.json" ? testing_support::withoutUpdateTime(bytes) : bytes;
        }
        return files;
    };
    // The first export's upload, then one after each export that follows.
    EXPECT_EQ(copyOf(0), plainExport(m_logger.log()));
    for (int round = 1; round <= 2; ++round) {
        m_logger.append();
        EXPECT_EQ(nextExport(), m_logger.records());
        EXPECT_EQ(copyOf(round), plainExport(m_logger.log()));
    }
    stopCleanly();
    EXPECT_EQ(testing_support::fileNames(m_app.path() / "uploads").size(), 3U);
}

// An upload that fails is told, and the watch goes on and tries again after its next export.
class WatchedLogUploadFails : public WatchedLog {
protected:
    WatchedLogUploadFails()
        : WatchedLog({"--settle", "0.2", "--then", "echo the server is down; exit 7"}) {}
};

TEST_F(WatchedLogUploadFails, IsToldAndTheWatchGoesOn) {
    m_logger.append();
    EXPECT_EQ(nextExport(), m_logger.records());
    m_logger.append();
    EXPECT_EQ(nextExport(), m_logger.records());
    EXPECT_EQ(published(m_app.path()), plainExport(m_logger.log()));
    stopCleanly();
    const std::string errors = m_program.errors();
    std::size_t failures = 0;
    for (std::size_t at = 0;
         (at = errors.find("adif2trovak-cli: the command of --then failed: it exited with "
                           "status 7\n",
                           at)) != std::string::npos;
         ++at) {
        ++failures;
    }
    // After the first export and after the two that followed; the third may still be running
    // when the watch is stopped.
    EXPECT_GE(failures, 2U) << errors;
    EXPECT_NE(errors.find("the server is down\n"), std::string::npos) << errors;
}
#endif

// Caught in the middle of rewriting its file, the log is not exported: the last export stays
// published until the logger has written the rest.
TEST_F(WatchedLog, LeavesALogCaughtInTheMiddleOfARewriteUntilItIsWhole) {
    const auto before = published(m_app.path());
    m_logger.truncateAndWriteHalf();
    const std::string line = nextLine();
    EXPECT_NE(line.find("not exported: the log ends inside a record"), std::string::npos) << line;
    EXPECT_EQ(published(m_app.path()), before);
    m_logger.finish();
    EXPECT_EQ(nextExport(), m_logger.records());
    EXPECT_EQ(published(m_app.path()), plainExport(m_logger.log()));
    stopCleanly();
}

// A log rewritten without its header is no log: its line and its message say that the last
// export stands, and it does.
TEST_F(WatchedLog, ALogWithoutHeaderLeavesTheLastExportPublished) {
    const auto before = published(m_app.path());
    std::ofstream(m_app.path() / "log.adi", std::ios::binary) << rec("QQ9ZZ") << "\r\n";
    const std::string line = nextLine();
    EXPECT_NE(line.find("LOG2: nothing published from 'log.adi', "), std::string::npos) << line;
    EXPECT_NE(line.find(" keeps its previous export (no <EOH> header); "), std::string::npos)
        << line;
    EXPECT_EQ(published(m_app.path()), before);
    stopCleanly();
    EXPECT_NE(m_program.errors().find("adif2trovak-cli: no <EOH> header in the ADIF file "),
              std::string::npos)
        << m_program.errors();
    // The line's end is left out: the Windows console ends it with CR LF.
    EXPECT_NE(m_program.errors().find(" keeps its previous export"), std::string::npos)
        << m_program.errors();
}

// A record every half second for twelve seconds never leaves the log quiet for the settle time
// of one second: it is exported all the same, once two seconds have passed since its first
// change, while the logger still writes; once it rests, the whole log is.
TEST_F(WatchedBusyLog, ExportsWhileTheLoggerNeverRests) {
    std::atomic<bool> writing{true};
    std::thread logger([&] {
        for (int write = 0; write < 24; ++write) {
            m_logger.append();
            std::this_thread::sleep_for(500ms);
        }
        writing = false;
    });
    const long first = nextExport();
    const bool beforeTheLoggerRested = writing;
    logger.join();
    EXPECT_TRUE(beforeTheLoggerRested) << "the first export came once the writes stopped";
    EXPECT_GT(first, 3);
    while (nextExport() != m_logger.records() && !HasFailure()) {
    }
    EXPECT_EQ(published(m_app.path()), plainExport(m_logger.log()));
    stopCleanly();
}

// A stop signal in the middle of a settle time ends the watch at once, with no export begun.
TEST_F(WatchedLogSettlingLong, AStopSignalDuringTheSettleTimeEndsItWithoutAnExport) {
    const auto before = published(m_app.path());
    m_logger.append();
    stopCleanly();
    EXPECT_EQ(published(m_app.path()), before);
}

#ifndef _WIN32
// A stop signal between the LOG1 and the LOG2 of the first export: the watch has not done what
// it was asked, so it ends as a stopped export does and names the layout not published. The
// program is held there by its standard output, a pipe that the test has filled: the summary
// line of LOG1 waits in its write until the signal has come.
TEST(WatchFirstExport, AStopBetweenItsLayoutsNamesTheLayoutNotPublished) {
    const TempAppFolder app;
    const FakeLogger logger(app);
    const TempAppFolder capture;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t wrote; (wrote = ::write(ends[1], filler.data(), filler.size())) > 0;) {
        filled += static_cast<std::size_t>(wrote);
    }
    ::fcntl(ends[1], F_SETFL, 0);
    const pid_t child = startProgram({"--watch", "--settle", "0.2", "-q", "log.adi"}, app.path(),
                                     ends[1], capture.path() / "err");
    // LOG1 is published whole: its line waits in the full pipe, LOG2 has not begun.
    const auto log1 = app.path() / "www" / "log1" / "Q.txt";
    for (int wait = 0; wait < 6000 && !std::filesystem::exists(log1); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(log1));
    ::kill(child, SIGTERM);
    std::string out;
    std::array<char, 4096> buffer{};
    for (ssize_t got; (got = ::read(ends[0], buffer.data(), buffer.size())) != 0;) {
        if (got > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string errors = readFile(capture.path() / "err");
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << errors;
    EXPECT_NE(errors.find("adif2trovak-cli: stopped by SIGTERM before the first export was "
                          "whole: LOG2 not published"),
              std::string::npos)
        << errors;
    EXPECT_EQ(out.substr(0, filled), filler.substr(0, filled));
    EXPECT_EQ(out.substr(filled, 6), "LOG1: ");
    EXPECT_EQ(out.find("LOG2"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(app.path() / "www" / "log2" / "Q.txt"));
}
#endif

} // namespace
} // namespace adif2trovak

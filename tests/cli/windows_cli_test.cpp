// The Windows command-line program in the shells of Windows (run under Wine by the test
// command): wildcards that cmd leaves to the program, "/?", text for a console window, and
// the program's own resources (version, icon, manifest).

#include "adif2trovak_version.hpp"
#include "cli/cli.hpp"
#include "cli/console_text.hpp"
#include "cli/windows_arguments.hpp"
#include "row_names.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <streambuf>
#include <windows.h>

namespace adif2trovak {
namespace {

using namespace testing_support;

// GoogleTest finds PrintTo for the rows beside their types, where a using-directive is not seen.
using testing_support::PrintTo;

using Args = std::vector<std::string>;

// The command-line program, which the build puts one folder above the test programs.
std::filesystem::path cliProgram() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return std::filesystem::path(self).parent_path().parent_path() / "adif2trovak-cli.exe";
}

// A folder with logs side by side and three stations' logs in folders of their own; the
// tests run with it as the working directory.
class ShellFolder : public testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> calls;
        for (const char* name :
             {"ST1/log.adi", "st2/log.adi", "st3/log.adi", "my2.adi", "My1.adi", "my10.adi",
              "my.adif", "log", "log.adi", "-dash.adi", "café.adi", "other/x.adi"}) {
            m_folder.write(name, logOf(3, calls));
        }
        std::filesystem::create_directories(m_folder.path() / "my3.adi"); // never a FILE
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.path());
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

    std::wstring folder() const { return m_folder.path().wstring(); }
    std::string folderUtf8() const { return pathUtf8(m_folder.path()); }

    TempAppFolder m_folder;
    std::filesystem::path m_previous;
};

struct ExpandCase {
    const char* name;
    std::vector<std::wstring> args;
    Args expected;
    Args unmatched;
};

const ExpandCase kExpandCases[] = {
    {"star_in_the_last_name", {L"my*.adi"}, {"My1.adi", "my10.adi", "my2.adi"}, {}},
    {"question_mark_is_one_character", {L"my?.adi"}, {"My1.adi", "my2.adi"}, {}},
    {"letter_case_ignored", {L"MY1.*"}, {"My1.adi"}, {}},
    {"dot_star_takes_a_name_without_a_dot", {L"log.*"}, {"log", "log.adi"}, {}},
    {"name_beyond_ascii", {L"caf?.adi"}, {"café.adi"}, {}},
    {"folders_by_a_wildcard",
     {L"st*\\log.adi"},
     {"ST1\\log.adi", "st2\\log.adi", "st3\\log.adi"},
     {}},
    {"separators_as_typed", {L"?t?/l*"}, {"ST1/log.adi", "st2/log.adi", "st3/log.adi"}, {}},
    {"folder_wildcard_needs_the_file_below", {L"*\\x.adi"}, {"other\\x.adi"}, {}},
    {"several_patterns_and_names_in_order",
     {L"-q", L"my1*", L"plain.adi", L"st1\\*"},
     {"-q", "My1.adi", "my10.adi", "plain.adi", "st1\\log.adi"},
     {}},
    {"option_values_kept",
     {L"--dir", L"my*", L"--layout=log*", L"--settle", L"?", L"--page=*.html", L"log.adi"},
     {"--dir", "my*", "--layout=log*", "--settle", "?", "--page=*.html", "log.adi"},
     {}},
    {"slash_question_is_help", {L"/?"}, {"--help"}, {}},
    {"slash_question_as_a_value_kept",
     {L"--dir", L"/?", L"log.adi"},
     {"--dir", "/?", "log.adi"},
     {}},
    {"found_name_that_reads_as_an_option", {L"*dash.adi"}, {".\\-dash.adi"}, {}},
    {"after_the_end_of_options_expanded_as_typed",
     {L"--", L"-*.adi", L"--help"},
     {"--", "-dash.adi", "--help"},
     {}},
    {"no_match_named", {L"nothing*.adi", L"log.adi"}, {"log.adi"}, {"nothing*.adi"}},
    {"folders_are_no_files", {L"my3*"}, {}, {"my3*"}},
    {"name_without_wildcard_untouched", {L"missing.adi"}, {"missing.adi"}, {}},
};

TEST_F(ShellFolder, ExpandsTheWildcardsOfFileArguments) {
    for (const ExpandCase& c : kExpandCases) {
        SCOPED_TRACE(c.name);
        const ShellArguments expanded = expandShellArguments(c.args);
        EXPECT_EQ(expanded.args, c.expected);
        EXPECT_EQ(expanded.unmatched, c.unmatched);
    }
}

// An absolute pattern keeps its drive, and a device path ("\\?\", the way past 260
// characters) its prefix, whose "?" is no wildcard.
TEST_F(ShellFolder, ExpandsAbsoluteAndDevicePaths) {
    const std::wstring device = L"\\\\?\\" + folder();
    EXPECT_EQ(expandShellArguments({folder() + L"\\my?.adi"}).args,
              (Args{folderUtf8() + "\\My1.adi", folderUtf8() + "\\my2.adi"}));
    EXPECT_EQ(expandShellArguments({device + L"\\st*\\log.adi"}).args,
              (Args{"\\\\?\\" + folderUtf8() + "\\ST1\\log.adi",
                    "\\\\?\\" + folderUtf8() + "\\st2\\log.adi",
                    "\\\\?\\" + folderUtf8() + "\\st3\\log.adi"}));
    EXPECT_EQ(expandShellArguments({device + L"\\log.adi"}).args,
              (Args{"\\\\?\\" + folderUtf8() + "\\log.adi"}));
}

// What a program started by cmd prints and how it ends.
struct Finished {
    std::string output;
    DWORD status = 0;
};

// Runs `commandLine` in the working directory, its standard output and error into one file.
Finished runCommand(std::wstring commandLine, const std::filesystem::path& outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE output = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(output);
    Finished finished;
    EXPECT_TRUE(started) << ::GetLastError();
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &finished.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    finished.output = readFile(outputFile);
    return finished;
}

// A batch file in cmd, as a Windows user types the commands: cmd hands "st*\log.adi" over
// as it is, and the program converts the three logs it names, each into its own folder.
TEST_F(ShellFolder, BatchFileInCmdExpandsWildcardsAndTakesSlashQuestion) {
    const std::string cli = pathUtf8(cliProgram());
    m_folder.write("shell.bat", "@echo off\r\n"
                                "\"" +
                                    cli +
                                    "\" -q --layout log1 st*\\log.adi\r\n"
                                    "echo status %ERRORLEVEL%\r\n"
                                    "\"" +
                                    cli +
                                    "\" nothing*.adi log.adi\r\n"
                                    "echo status %ERRORLEVEL%\r\n"
                                    "\"" +
                                    cli +
                                    "\" /?\r\n"
                                    "echo status %ERRORLEVEL%\r\n");
    const Finished finished =
        runCommand(L"cmd.exe /c shell.bat", m_folder.path() / "shell-output.txt");
    const std::string& text = finished.output;
    for (const char* station : {"ST1", "st2", "st3"}) {
        SCOPED_TRACE(station);
        EXPECT_NE(text.find("LOG1: 3 records written to 3 bucket files in " + folderUtf8() + "\\" +
                            station + "\\www\\log1"),
                  std::string::npos)
            << text;
        EXPECT_EQ(fileNames(m_folder.path() / station / "www" / "log1").size(), 3U + 1U);
    }
    const std::size_t first = text.find("status 0");
    const std::size_t unmatched =
        text.find("adif2trovak-cli: no file matches 'nothing*.adi'; nothing was exported");
    const std::size_t failed = text.find("status 1");
    const std::size_t usage = text.find("Usage: adif2trovak-cli [OPTIONS] FILE...");
    const std::size_t helped = text.find("status 0", usage);
    EXPECT_TRUE(first < unmatched && unmatched < failed && failed < usage && usage < helped &&
                helped != std::string::npos)
        << text;
    // The pattern that matched nothing stopped the command before the log beside it.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "www")) << text;
}

// A log piped in from cmd ("type log.adi | adif2trovak-cli --dir out -") is read byte for
// byte: its CR LF line ends and a Ctrl-Z inside a value reach the converter as in the file.
TEST_F(ShellFolder, StandardInputIsReadByteForByte) {
    m_folder.write("piped.adi", "<EOH>\r\n" +
                                    rec("QQ1A", "<COMMENT:3>a\x1A"
                                                "b") +
                                    "\r\n" + rec("QQ2B") + "\r\n");
    m_folder.write("from-file.adi", readFile(m_folder.path() / "piped.adi"));
    std::filesystem::create_directories(m_folder.path() / "piped");
    std::filesystem::create_directories(m_folder.path() / "file");
    const std::wstring cli = L"\"" + cliProgram().wstring() + L"\" -q --layout log1 ";
    const Finished piped = runCommand(L"cmd.exe /c type piped.adi | " + cli + L"--dir piped -",
                                      m_folder.path() / "out.txt");
    EXPECT_EQ(piped.status, 0U) << piped.output;
    const Finished direct =
        runCommand(cli + L"--dir file from-file.adi", m_folder.path() / "out.txt");
    EXPECT_EQ(direct.status, 0U) << direct.output;
    EXPECT_EQ(readFile(m_folder.path() / "piped" / "www" / "log1" / "Q.txt"),
              readFile(m_folder.path() / "file" / "www" / "log1" / "Q.txt"));
    EXPECT_NE(readFile(m_folder.path() / "piped" / "www" / "log1" / "Q.txt").find("QQ2B"),
              std::string::npos);
}

// --then runs its command through cmd in www, with the layouts' status and records in its
// environment; a status other than 0 is told and makes the program's status 1.
TEST_F(ShellFolder, ThenRunsItsCommandThroughCmdInWww) {
    const Finished finished =
        runCommand(L"\"" + cliProgram().wstring() +
                       L"\" -q --layout log1 --then \"echo %ADIF2TROVAK_LOG1_STATUS% "
                       L"%ADIF2TROVAK_LOG1_RECORDS% %ADIF2TROVAK_LOG2_STATUS%> ..\\then.txt & cd > "
                       L"..\\cwd.txt & exit /b 5\" ST1\\log.adi",
                   m_folder.path() / "out.txt");
    EXPECT_EQ(finished.status, 1U) << finished.output;
    // (Wine's echo keeps the blank before the redirection.)
    EXPECT_EQ(readFile(m_folder.path() / "ST1" / "then.txt").rfind("completed 3 none", 0), 0U)
        << finished.output;
    EXPECT_EQ(readFile(m_folder.path() / "ST1" / "cwd.txt"),
              pathUtf8(m_folder.path() / "ST1" / "www") + "\r\n");
    EXPECT_NE(finished.output.find("the command of --then failed: it exited with status 5"),
              std::string::npos)
        << finished.output;
}

// The three stations' logs share no folder; three logs of one folder would write into one,
// which is refused as for any FILEs that would.
TEST_F(ShellFolder, LogsOfOneFolderByAWildcardAreRefusedAsSharingIt) {
    const Finished finished =
        runCommand(L"\"" + cliProgram().wstring() + L"\" my*.adi", m_folder.path() / "out.txt");
    EXPECT_EQ(finished.status, 2U) << finished.output;
    EXPECT_NE(finished.output.find("My1.adi"), std::string::npos) << finished.output;
    EXPECT_NE(finished.output.find("my10.adi"), std::string::npos) << finished.output;
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "www"));
}

// A device path ("\\?\C:\...", the way past 260 characters) names the log and the --dir
// folder as it is: the bucket files go below the folder it names.
TEST_F(ShellFolder, DevicePathsNameTheirFoldersWhole) {
    const std::wstring device = L"\\\\?\\" + folder();
    const std::wstring cli = L"\"" + cliProgram().wstring() + L"\" -q --layout log1 ";
    const struct {
        const char* name;
        std::wstring args;
        std::filesystem::path written;
    } cases[] = {
        {"log", L"\"" + device + L"\\ST1\\log.adi\"", m_folder.path() / "ST1"},
        {"dir", L"--dir \"" + device + L"\\other\" st2\\log.adi", m_folder.path() / "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished finished = runCommand(cli + c.args, m_folder.path() / "out.txt");
        EXPECT_EQ(finished.status, 0U) << finished.output;
        const std::string shown = "\\\\?\\" + pathUtf8(c.written / "www" / "log1");
        EXPECT_NE(finished.output.find("in " + shown), std::string::npos) << finished.output;
        EXPECT_EQ(fileNames(c.written / "www" / "log1").size(), 3U + 1U); // and the manifest
    }
}

// The screen of a console of this process's own (its standard streams stay where they went),
// which a child program started with it as its standard output and error writes to. Wine
// gives a console a screen only where it has a display (scripts/with-xvfb).
class ConsoleScreen {
public:
    ConsoleScreen() {
        const std::array<DWORD, 3> streams = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                              STD_ERROR_HANDLE};
        std::array<HANDLE, 3> kept{};
        for (std::size_t i = 0; i < streams.size(); ++i) {
            kept[i] = ::GetStdHandle(streams[i]);
        }
        ::FreeConsole();
        ::AllocConsole();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            ::SetStdHandle(streams[i], kept[i]);
        }
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_screen =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    }
    ~ConsoleScreen() {
        if (m_screen != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_screen);
        }
    }
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    HANDLE handle() const { return m_screen; }

    /// Whether the screen can be read back.
    bool readable() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        return ::GetConsoleScreenBufferInfo(m_screen, &info) != 0;
    }

    /// The characters of the screen's first lines, each line's trailing spaces removed.
    std::wstring text(SHORT lines) const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(m_screen, &info);
        std::wstring all;
        for (SHORT y = 0; y < lines; ++y) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(m_screen, line.data(), static_cast<DWORD>(line.size()),
                                          COORD{0, y}, &read);
            line.resize(read);
            line.erase(line.find_last_not_of(L' ') + 1);
            all += line + L"\n";
        }
        return all;
    }

private:
    HANDLE m_screen = INVALID_HANDLE_VALUE;
};

// In a console window the messages name a file beyond ASCII as "dir" shows it, whatever the
// console's code page, and the summary goes to the same screen.
TEST_F(ShellFolder, ConsoleWindowShowsNamesBeyondAsciiAsTheyAre) {
    const ConsoleScreen screen;
    if (!screen.readable()) {
        GTEST_SKIP() << "no console screen here (Wine without a display)";
    }
    std::wstring commandLine = L"\"" + cliProgram().wstring() +
                               L"\" --layout log1 caf\u00E9.adi other\\\u0436\u0443\u0440.adi";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = screen.handle();
    startup.hStdError = screen.handle();
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process))
        << ::GetLastError();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const std::wstring text = screen.text(12);
    EXPECT_NE(text.find(L"records written to 3 bucket files in "), std::wstring::npos)
        << pathUtf8(text);
    EXPECT_NE(text.find(L"from 'caf\u00E9.adi'"), std::wstring::npos) << pathUtf8(text);
    EXPECT_NE(
        text.find(L"adif2trovak-cli: cannot open the ADIF file 'other\\\u0436\u0443\u0440.adi'"),
        std::wstring::npos)
        << pathUtf8(text);
}

// The text a stream buffer hands on, as UTF-16, one piece per write.
struct Written {
    std::vector<std::wstring> pieces;
    Utf16StreamBuf::Write sink() {
        return [this](std::wstring_view text) {
            pieces.emplace_back(text);
            return true;
        };
    }
};

// A line goes at once; a character cut in two waits for its last bytes, so a console never
// gets half of one (which it would show as two wrong characters).
TEST(ConsoleText, HandsOnWholeLinesAndNeverHalfACharacter) {
    Written written;
    {
        Utf16StreamBuf buffer(written.sink());
        std::ostream stream(&buffer);
        stream << "cannot open 'caf\xC3";
        stream.flush();
        EXPECT_EQ(written.pieces, std::vector<std::wstring>{L"cannot open 'caf"});
        stream << "\xA9.adi'\n";
        EXPECT_EQ(written.pieces.back(), L"\u00E9.adi'\n");
        stream << "\xF0\x9F\x93";
        stream.flush();
        stream << "\xBB \xE2\x82\xAC";
        stream.flush();
        EXPECT_EQ(written.pieces.back(), L"\U0001F4FB \u20AC");
        stream << "\r12 records\x1B[K";
        EXPECT_EQ(written.pieces.size(), 3U) << "no line end, no flush: nothing yet";
        stream.flush();
        EXPECT_EQ(written.pieces.back(), L"\r12 records\x1B[K");
        stream << "bad \xFF byte, cut \xE2\x82";
    }
    EXPECT_EQ(written.pieces.back(), L"bad \uFFFD byte, cut \uFFFD");
}

// A console that takes no more text fails the stream, as a full disk would.
TEST(ConsoleText, ConsoleThatFailsFailsTheStream) {
    Utf16StreamBuf buffer([](std::wstring_view) { return false; });
    std::ostream stream(&buffer);
    stream << "line\n";
    EXPECT_TRUE(stream.fail());
}

// The program's resources: Explorer's properties show its version, its icon shows, and its
// manifest lets it reach paths beyond 260 characters.
// The error stream of the program, where a logger saves its log as soon as the first record
// error is named: the run is then in the middle of reading it.
class SaveAtFirstRecordError : public std::streambuf {
public:
    explicit SaveAtFirstRecordError(std::function<bool()> save) : m_save(std::move(save)) {}
    /// Whether the logger saved, and the system's error when it could not; nothing before.
    std::optional<DWORD> saveError() const { return m_saveError; }

private:
    int overflow(int c) override {
        if (c != traits_type::eof()) {
            const char text = static_cast<char>(c);
            xsputn(&text, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        m_text.append(text, static_cast<std::size_t>(size));
        if (!m_saveError && m_text.find("Error - ") != std::string::npos) {
            m_saveError = m_save() ? ERROR_SUCCESS : ::GetLastError();
        }
        return size;
    }

    std::function<bool()> m_save;
    std::string m_text;
    std::optional<DWORD> m_saveError;
};

// How a logger saves its log.
struct SaveCase {
    const char* name;
    bool (*save)(const std::filesystem::path& log, const std::filesystem::path& fresh);
    bool logLeft; // the log's name still names a file after the save
};

const SaveCase kSaveCases[] = {
    {"new_file_renamed_over_the_log",
     [](const std::filesystem::path& log, const std::filesystem::path& fresh) {
         return ::MoveFileExW(fresh.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
     },
     true},
    {"log_deleted",
     [](const std::filesystem::path& log, const std::filesystem::path&) {
         return ::DeleteFileW(log.c_str()) != 0;
     },
     false},
};

class LoggerSaves : public testing::TestWithParam<SaveCase> {};

// A logger saves while the program reads its log: the save succeeds, and the program converts
// the log as it opened it. The log is longer than one block of reading, so that the reading
// goes on after the save.
TEST_P(LoggerSaves, WhileTheProgramReadsTheLog) {
    const TempAppFolder app;
    std::vector<std::string> calls;
    app.write("log.adi", logOf(60000, calls, 7));
    std::vector<std::string> freshCalls;
    app.write("fresh.adi", logOf(3, freshCalls));
    SaveAtFirstRecordError saving(
        [&] { return GetParam().save(app.path() / "log.adi", app.path() / "fresh.adi"); });
    std::ostream err(&saving);
    std::ostringstream out;
    const CliExit status =
        runCli(realFileSystem(), {"--layout", "log2", pathUtf8(app.path() / "log.adi")}, out, err);
    ASSERT_TRUE(saving.saveError());
    EXPECT_EQ(*saving.saveError(), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(status, CliExit::Ok);
    EXPECT_NE(out.str().find("LOG2: 60000 records"), std::string::npos) << out.str();
    EXPECT_EQ(promiseBroken(app.path() / "www" / "log2", calls, 60000), "");
    EXPECT_EQ(std::filesystem::exists(app.path() / "log.adi"), GetParam().logLeft);
}

INSTANTIATE_TEST_SUITE_P(CliProgram, LoggerSaves, testing::ValuesIn(kSaveCases),
                         testing_support::rowName);

TEST(CliProgram, HasItsVersionIconAndManifest) {
    const std::wstring program = cliProgram().wstring();
    DWORD unused = 0;
    std::vector<char> info(::GetFileVersionInfoSizeW(program.c_str(), &unused));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(
        ::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    const auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
            return std::string("<missing>");
        }
        return pathUtf8(std::filesystem::path(std::wstring(text)));
    };
    EXPECT_EQ(value(L"OriginalFilename"), "adif2trovak-cli.exe");
    EXPECT_EQ(value(L"FileVersion"), ADIF2TROVAK_VERSION);
    EXPECT_EQ(value(L"ProductVersion"), ADIF2TROVAK_VERSION);

    const HMODULE module = ::LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(::FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON), nullptr);
    const HRSRC manifest = ::FindResourceA(module, MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    const std::string text(
        static_cast<const char*>(::LockResource(::LoadResource(module, manifest))),
        ::SizeofResource(module, manifest));
    ::FreeLibrary(module);
    EXPECT_NE(text.find(">true</longPathAware>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"adif2trovak-cli\""), std::string::npos) << text;
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
}

} // namespace
} // namespace adif2trovak

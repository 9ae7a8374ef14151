#pragma once

// Shared test helpers: a temporary app folder, a front end that records every call, and a log
// in a fresh app folder with the window that exports it.

#include "io/code_page.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"
#include "run/front_end.hpp"
#include "run/run_counter.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace adif2trovak::testing_support {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempAppFolder {
public:
    TempAppFolder() {
        std::random_device device;
        m_path = std::filesystem::temp_directory_path() /
                 ("adif2trovak-test-" + std::to_string(device()) + std::to_string(device()));
        std::filesystem::create_directories(m_path);
    }
    ~TempAppFolder() {
        std::error_code error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(m_path, error);
    }
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    /// Writes `bytes` to the file `name` (UTF-8) below the folder, creating folders on the way.
    void write(const std::string& name, const std::string& bytes) const {
        const auto file = m_path / utf8Path(name);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }

private:
    std::filesystem::path m_path;
};

/// The bytes of a file, or "<missing>".
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/// The names (UTF-8) of the regular files in a folder, sorted; empty when the folder is missing.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(pathUtf8(item.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// A repaint clock that moves on by `step` each time it is read.
inline RepaintClock steppingClock(std::chrono::milliseconds step) {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    return [now, step] { return *now += step; };
}

/// One complete record that passes every check of the normalisation.
inline std::string rec(const std::string& call, const std::string& more = "") {
    return "<CALL:" + std::to_string(call.size()) + ">" + call +
           "<QSO_DATE:8>20240101<TIME_ON:4>1200" + more + "<EOR>";
}

/// The column holding CALL in LOG2 lines (characters 39 to 48) of each line of a bucket
/// file, trimmed; every line must end in CR LF.
inline std::vector<std::string> log2Calls(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> calls;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos || end - start < 48) {
            calls.push_back(end == std::string::npos ? "<no CR LF>" : "<short line>");
            break;
        }
        std::string call = bytes.substr(start + 38, 10);
        call.erase(call.find_last_not_of(' ') + 1);
        calls.push_back(call);
        start = end + 2;
    }
    return calls;
}

/// A log of `count` records whose calls go to five buckets, in `calls` in input order; every
/// `recordErrorEvery`th record (0: none) has no time, so the checks reject it ("Error - 49").
inline std::string logOf(int count, std::vector<std::string>& calls, int recordErrorEvery = 0) {
    constexpr const char* kPrefixes[] = {"QQ", "SV", "DL", "KK", "WW"};
    std::string adif = "<ADIF_VER:5>3.1.4<EOH>\r\n";
    for (int n = 1; n <= count; ++n) {
        calls.push_back(kPrefixes[n % 5] + std::to_string(n));
        const bool recordError = recordErrorEvery != 0 && n % recordErrorEvery == 0;
        adif += (recordError ? "<CALL:" + std::to_string(calls.back().size()) + ">" + calls.back() +
                                   "<QSO_DATE:8>20240101<EOR>"
                             : rec(calls.back())) +
                "\r\n";
    }
    return adif;
}

/// The output promise of a LOG2 run whose records had the calls `calls`, in order, and that
/// reports `records` written: every ".txt" file of `folder` holds exactly the lines of records
/// 1 to `records` of its bucket, in order, each whole and ended by CR LF (a bucket with no such
/// record has an empty file or none). Returns what breaks it, or "" when it is kept.
inline std::string promiseBroken(const std::filesystem::path& folder,
                                 const std::vector<std::string>& calls, long records) {
    std::vector<std::vector<std::string>> expected(256);
    for (long n = 0; n < records && n < static_cast<long>(calls.size()); ++n) {
        expected[static_cast<unsigned char>(calls[static_cast<std::size_t>(n)][0])].push_back(
            calls[static_cast<std::size_t>(n)]);
    }
    std::vector<bool> seen(256);
    for (const auto& name : fileNames(folder)) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".txt") {
            continue;
        }
        const auto bucket = static_cast<unsigned char>(name[0]);
        seen[bucket] = true;
        const auto lines = log2Calls(folder / name);
        if (lines != expected[bucket]) {
            return name + " holds " + std::to_string(lines.size()) + " lines ending in \"" +
                   (lines.empty() ? std::string() : lines.back()) + "\", not the " +
                   std::to_string(expected[bucket].size()) + " of records 1 to " +
                   std::to_string(records);
        }
    }
    for (std::size_t bucket = 0; bucket < 256; ++bucket) {
        if (!seen[bucket] && !expected[bucket].empty()) {
            return "no file for bucket " + std::string(1, static_cast<char>(bucket));
        }
    }
    return "";
}

/// A LOG2 line of QQ0OLD that an earlier run left in "Q.txt": only emptying the folder removes it.
inline const std::string kOldLog2Line = std::string(38, ' ') + "QQ0OLD    \r\n";

/// A fresh app folder whose "adif.txt" holds a log, and the window that exports it, with one
/// exporter for all its runs: what a test of whole exports starts from. `Window` records every
/// call (a RecordingFrontEnd or a kind of it); it is made from the app folder where it takes one.
template <typename Window = RecordingFrontEnd> class LogExport {
public:
    /// A log of `records` records as logOf makes it, through `fileSystem`.
    explicit LogExport(int records, FileSystem& fileSystem = realFileSystem(),
                       int recordErrorEvery = 0)
        : LogExport(fileSystem) {
        adif = logOf(records, calls, recordErrorEvery);
        app.write("adif.txt", adif);
    }
    /// The log `bytes` (its calls are not kept).
    explicit LogExport(std::string bytes, FileSystem& fileSystem = realFileSystem())
        : LogExport(fileSystem) {
        adif = std::move(bytes);
        app.write("adif.txt", adif);
    }
    LogExport(const LogExport&) = delete;
    LogExport& operator=(const LogExport&) = delete;

    /// A click on the button of `layout`: the export of "adif.txt".
    ExportReport run(Layout layout = Layout::Log2) { return exporter.exportCommand(layout); }
    /// The folder of the LOG2 bucket files.
    std::filesystem::path log2() const { return app.path() / "www" / "log2"; }
    /// What breaks the output promise in www/log2 (see the free function) for a LOG2 run of the
    /// log of records that reports `records` written; "" when it is kept.
    std::string promiseBroken(long records) const {
        return testing_support::promiseBroken(log2(), calls, records);
    }

    TempAppFolder app;
    std::vector<std::string> calls; // of the log of records, in input order
    std::string adif;               // the bytes of "adif.txt" as written
    Window frontEnd;
    Exporter exporter;

private:
    explicit LogExport(FileSystem& fileSystem)
        : frontEnd(makeWindow(app)), exporter(app.path(), frontEnd, fileSystem) {}

    static Window makeWindow(const TempAppFolder& folder) {
        if constexpr (std::is_constructible_v<Window, const TempAppFolder&>) {
            return Window(folder);
        } else {
            return Window();
        }
    }
};

inline const std::string kEndBox =
    "box[64|TROvak] END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] with "
    "your data";
inline const std::string kNoHeaderBox = "box[0|-] SORRY NO <EOH> HEADER IN ADIF FILE";
inline const std::string kMinimalImportBox = "box[16|ADIF2TROvak] CHECK MINIMAL IMPORT QSOs!";
inline const std::string kFileNameBox = "box[0|-] ADIF FILE NAME ERROR";

inline std::string importErrorBox(const std::string& caption) {
    return "box[16|ADIF2TROvak] QSONr: " + caption + " - Error on import, try repeating import";
}

} // namespace adif2trovak::testing_support

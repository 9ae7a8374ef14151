#pragma once

// Shared test helpers: a temporary app folder and a front end that records every call.

#include "run/front_end.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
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

    /// Writes `bytes` to the file `name` below the folder, creating folders on the way.
    void write(const std::string& name, const std::string& bytes) const {
        const auto file = m_path / name;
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

/// The names of the regular files in a folder, sorted; empty when the folder is missing.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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

/// A front end that answers at once and records every call as one line of text:
/// "caption  5", "repaint", "box[64|TROvak] text", "record-error 3 QQ1AA 20".
class RecordingFrontEnd : public FrontEnd {
public:
    explicit RecordingFrontEnd(std::string fileName = "adif.txt") : fileName(std::move(fileName)) {}

    std::string fileNameText() override { return fileName; }
    std::string counterCaption() override { return caption; }
    void setCounterCaption(std::string_view text) override {
        caption = text;
        events.push_back("caption " + caption);
    }
    void repaintCounter() override { events.push_back("repaint"); }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        std::string event = "box[" + std::to_string(style) + "|" +
                            std::string(title.value_or("-")) + "] " + std::string(text);
        events.push_back(event);
        boxes.push_back(event);
    }
    void showRecordError(const RecordErrorReport& report) override {
        events.push_back("record-error " + std::to_string(report.recordNumber) + " " +
                         std::string(report.call) + " " + std::to_string(report.code));
        FrontEnd::showRecordError(report);
    }

    std::string fileName;
    std::string caption = "0";
    std::vector<std::string> events;
    std::vector<std::string> boxes;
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

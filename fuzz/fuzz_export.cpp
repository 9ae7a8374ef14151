// The whole export over the fuzzer's bytes as adif.txt: LOG1 with reads of a few bytes, then
// LOG2 with whole-file reads, by one window (the QSO record carries over). Beyond the
// sanitizers it checks the run against a plain whole-file reading of the same rules: the same
// messages, counter captions and bucket files, every file closed, nothing written elsewhere.

#include "memory_file_system.hpp"
#include "output/log_line.hpp"
#include "record/extraction.hpp"
#include "record/text.hpp"
#include "run/exporter.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace adif2trovak::fuzzing {
namespace {

const std::filesystem::path kApp = "/adif2trovak-fuzz-app";

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_export: %s\n", what);
        std::abort();
    }
}

class FuzzFrontEnd final : public FrontEnd {
public:
    std::string fileNameText() override { return "adif.txt"; }
    std::string counterCaption() override { return caption; }
    void setCounterCaption(std::string_view text) override { caption = text; }
    void repaintCounter() override { ++repaints; }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        boxes.push_back(std::to_string(style) + "|" + std::string(title.value_or("-")) + "|" +
                        std::string(text));
    }

    std::string caption = "0";
    long repaints = 0;
    std::vector<std::string> boxes;
};

// The lines of the input: a line ends at CR, LF or CR LF; a line end at the very end makes no
// further line.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

struct Expected {
    std::vector<std::string> boxes;
    std::string caption;
    long records = 0;
    std::map<std::string, std::string> buckets; // file name -> bytes
};

// One run over the whole input at once, step by step as the rules say.
Expected referenceRun(std::string_view bytes, Layout layout, QsoRecord& record,
                      const std::string& captionBefore) {
    static const std::string kRunTitle = "16|ADIF2TROvak|";
    Expected out;
    out.caption = captionBefore;
    ModuliLettura(record);
    const auto lines = splitLines(bytes);
    std::size_t next = 0;
    bool header = false;
    std::string carry;
    while (next < lines.size()) {
        if (!header) {
            const std::string_view line = lines[next++];
            const std::size_t p = upperCopy(line).rfind("<EOH>");
            if (p != std::string::npos) {
                carry = line.substr(p + 5);
                header = true;
            }
        }
        if (!header) {
            continue;
        }
        if (next == lines.size()) {
            out.boxes.push_back(kRunTitle + "CHECK MINIMAL IMPORT QSOs!");
            return out;
        }
        carry += lines[next++];
        for (std::size_t q; (q = upperCopy(carry).find("<EOR>")) != std::string::npos;) {
            const int recordError = legge_adif(std::string_view(carry).substr(0, q + 7), record);
            if (recordError != 0) {
                out.boxes.push_back("0|-|Error - " + std::to_string(recordError));
            }
            std::string line;
            appendLogLine(record, static_cast<int>(layout), line);
            const auto name = bucketFileName(bucketCharacter(record, static_cast<int>(layout)));
            if (!name) {
                out.boxes.push_back(kRunTitle + "QSONr: " + out.caption +
                                    " - Error on import, try repeating import");
                return out;
            }
            out.buckets[*name] += line + "\r\n";
            ++out.records;
            out.caption = countText(out.records);
            carry.erase(0, q + 5);
        }
    }
    out.boxes.push_back("64|TROvak|END OF ADIF2TROvak EXPORT\r\n\r\nnew path "
                        "[...\\www\\log1 and log2] with your data");
    if (!header) {
        out.boxes.push_back("0|-|SORRY NO <EOH> HEADER IN ADIF FILE");
    }
    return out;
}

// The files of one folder of the memory file system, by name.
std::map<std::string, std::string> filesIn(const MemoryFileSystem& fileSystem,
                                           const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& [path, bytes] : fileSystem.files) {
        const std::filesystem::path file(path);
        if (file.parent_path() == folder) {
            found[file.filename().string()] = bytes;
        }
    }
    return found;
}

} // namespace
} // namespace adif2trovak::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace adif2trovak;
    using namespace adif2trovak::fuzzing;
    const std::string input(reinterpret_cast<const char*>(data), size);

    MemoryFileSystem fileSystem;
    fileSystem.folders.insert(MemoryFileSystem::key(kApp));
    const std::string inputKey = MemoryFileSystem::key(kApp / "adif.txt");
    fileSystem.files[inputKey] = input;
    FuzzFrontEnd frontEnd;
    Exporter exporter(kApp, frontEnd, fileSystem);
    QsoRecord referenceRecord;

    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        fileSystem.readLimit = layout == Layout::Log1 ? 7 : static_cast<std::size_t>(-1);
        const Expected expected =
            referenceRun(input, layout, referenceRecord, frontEnd.counterCaption());
        frontEnd.boxes.clear();
        frontEnd.repaints = 0;

        const ExportReport report = exporter.exportCommand(layout);

        require(fileSystem.openFiles == 0, "a file stayed open");
        require(frontEnd.boxes == expected.boxes, "messages differ from the reference");
        require(frontEnd.caption == expected.caption, "counter caption differs");
        require(report.recordsWritten == expected.records, "record count differs");
        require(frontEnd.repaints == expected.records / 10, "repaints differ");
        require(filesIn(fileSystem, report.outputFolder) == expected.buckets,
                "bucket files differ from the reference");
        for (const auto& [path, bytes] : fileSystem.files) {
            const std::filesystem::path parent = std::filesystem::path(path).parent_path();
            require(path == inputKey || parent == kApp / "www" / "log1" ||
                        parent == kApp / "www" / "log2",
                    "a file was written outside the output folders");
        }
    }
    return 0;
}

// The whole export over the fuzzer's bytes as adif.txt: LOG1 with reads of a few bytes, then
// LOG2 with whole-file reads, by one window (the QSO record carries over). Beyond the
// sanitizers it checks the run against a plain whole-file reading of the same rules: the same
// messages, counter captions and bucket files, every file closed, nothing written elsewhere.

#include "io/text/code_page.hpp"
#include "memory_file_system.hpp"
#include "output/log_line.hpp"
#include "plain_reading.hpp"
#include "record/extraction.hpp"
#include "record/text.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace adif2trovak::fuzzing {
namespace {

using testing_support::MemoryFileSystem;

const std::filesystem::path kApp = "/adif2trovak-fuzz-app";

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_export: %s\n", what);
        std::abort();
    }
}

} // namespace
} // namespace adif2trovak::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace adif2trovak;
    using namespace adif2trovak::fuzzing;
    const std::string input(reinterpret_cast<const char*>(data), size);

    MemoryFileSystem fileSystem;
    fileSystem.folders.insert(MemoryFileSystem::key(kApp));
    const std::filesystem::path inputKey = MemoryFileSystem::key(kApp / "adif.txt");
    fileSystem.files[inputKey] = input;
    testing_support::RecordingFrontEnd frontEnd;
    // A clock that moves on by 15 ms at each reading: every tenth record is repainted.
    auto now = std::chrono::steady_clock::time_point();
    Exporter exporter(kApp, frontEnd, fileSystem, 1 << 20,
                      [&now] { return now += std::chrono::milliseconds(15); });

    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        fileSystem.readLimit = layout == Layout::Log1 ? 7 : static_cast<std::size_t>(-1);
        const plain::Run expected = plain::run(input, layout, frontEnd.counterCaption());
        frontEnd.boxes.clear();
        frontEnd.painted.clear();

        const ExportReport report = exporter.exportCommand(layout);

        require(fileSystem.openFiles == 0, "a file stayed open");
        require(frontEnd.boxes == expected.boxes, "messages differ from the reference");
        require(frontEnd.caption == expected.caption, "counter caption differs");
        require(report.recordsWritten == expected.records, "record count differs");
        require(frontEnd.painted == expected.painted, "repaints differ");
        auto files = fileSystem.filesIn(report.outputFolder);
        const auto manifest = files.find("manifest.json");
        // A completed export's manifest counts its records; no other leaves one here.
        require((manifest != files.end()) == (report.outcome == ExportOutcome::Completed),
                "a manifest where the export did not complete, or none where it did");
        if (manifest != files.end()) {
            require(manifest->second.find(",\"contacts\":" + std::to_string(expected.records) +
                                          ",") != std::string::npos,
                    "the manifest's count differs");
            files.erase(manifest);
        }
        require(files == expected.buckets, "bucket files differ from the reference");
        for (const auto& [path, bytes] : fileSystem.files) {
            const std::filesystem::path parent = path.parent_path();
            require(path == inputKey || parent == MemoryFileSystem::key(kApp / "www" / "log1") ||
                        parent == MemoryFileSystem::key(kApp / "www" / "log2"),
                    "a file was written outside the output folders");
        }
    }
    return 0;
}

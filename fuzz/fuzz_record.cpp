// The tag extraction and the line of one record over the fuzzer's bytes as the record text.
// Beyond the sanitizers it checks the extraction against a plain reading of its rules (one
// search per tag name in an upper-cased copy), and the lengths of the composed lines.

#include "convert/convert.hpp"
#include "output/log_line.hpp"
#include "plain_value.hpp"
#include "record/extraction.hpp"
#include "record/text.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace adif2trovak::fuzzing {
namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_record: %s\n", what);
        std::abort();
    }
}

} // namespace
} // namespace adif2trovak::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace adif2trovak;
    using namespace adif2trovak::fuzzing;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    QsoRecord record;
    ModuliLettura(record);
    for (const ExtractionCode code : {ExtractionCode::Baseline, ExtractionCode::Bmi}) {
        if (!supportsExtraction(code)) {
            continue;
        }
        extractTags(text, record, 0, kAllEntries, code);
        for (int i = 1; i <= kFieldCount; ++i) {
            require(record.value(i) == plain::value(text, i),
                    "extraction differs from the reference");
        }
    }

    // A second record over the same text: now the normalisation runs and values carry over.
    for (int round = 0; round < 2; ++round) {
        legge_adif(text, record);
        for (const Layout layout : {Layout::Log1, Layout::Log2}) {
            std::string line;
            appendLogLine(record, layout, line);
            const std::size_t solo = record.value(entry::SoloCall).size();
            const std::size_t expected =
                layout == Layout::Log1
                    ? 71
                    : 71 + std::min<std::size_t>(std::max<std::size_t>(solo, 10) - 10, 2);
            require(line.size() == expected, "line length");
            const char bucket = bucketCharacter(record, layout);
            require(bucket == line[38], "bucket character is not the call column's first");
            const auto name = bucketFileName(bucket);
            require(!name ||
                        (name->find('/') == std::string::npos && *name != "." && *name != ".."),
                    "bucket file name leaves the folder");
        }
    }
    return 0;
}

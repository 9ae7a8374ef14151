// The tag extraction and the line of one record over the fuzzer's bytes as the record text.
// Beyond the sanitizers it checks the extraction against a plain reading of its rules (one
// search per tag name in an upper-cased copy), and the lengths of the composed lines.

#include "output/log_line.hpp"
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

// A length text is a whole number when it is decimal digits with spaces around them, at most
// 2147483647.
bool readsAsLength(std::string_view text, std::size_t& length) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    std::string digits(text.substr(first, text.find_last_not_of(' ') - first + 1));
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) {
        return false;
    }
    length = std::stoul(digits);
    return true;
}

// The value of entry i by the rules, step by step.
std::string referenceValue(std::string_view text, const std::string& upper, int i) {
    const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
    const std::size_t p = upper.find("<" + upperCopy(row.name) + ":");
    std::string value;
    if (p != std::string::npos) {
        const std::size_t c1 = text.find(':', p + 1);
        const std::size_t g = text.find('>', c1 + 1);
        std::size_t length = 0;
        if (g != std::string_view::npos) {
            const std::size_t c2 = text.rfind(':', g);
            const std::string_view lengthText =
                c2 != c1 ? text.substr(c1 + 1, c2 - c1 - 1) : text.substr(c1 + 1, g - c1 - 1);
            if (readsAsLength(lengthText, length)) {
                value = text.substr(g + 1, std::min<std::size_t>(length, row.width));
            }
        }
    }
    value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    value.erase(value.find_last_not_of(' ') + 1);
    if (i == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
        value.resize(value.size() - 2);
    }
    return value;
}

} // namespace
} // namespace adif2trovak::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace adif2trovak;
    using namespace adif2trovak::fuzzing;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    QsoRecord record;
    ModuliLettura(record);
    extractTags(text, record);
    const std::string upper = upperCopy(text);
    for (int i = 1; i <= kFieldCount; ++i) {
        require(record.value(i) == referenceValue(text, upper, i),
                "extraction differs from the reference");
    }

    // A second record over the same text: now the normalisation runs and values carry over.
    for (int round = 0; round < 2; ++round) {
        legge_adif(text, record);
        for (const int layout : {1, 2}) {
            std::string line;
            appendLogLine(record, layout, line);
            const std::size_t solo = record.value(entry::SoloCall).size();
            const std::size_t expected =
                layout == 1 ? 71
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

#pragma once

// The conversion rules read as plainly as they are written: whole lines, one search per tag
// name in an upper-cased copy, one record at a time, no blocks, batches or threads. Tests and
// fuzzers hold the converter to it.

#include "normalise/normalise.hpp"
#include "output/log_line.hpp"
#include "plain_value.hpp"
#include "recording_front_end.hpp"
#include "run/exporter.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak::plain {

/// What one export does: its boxes (as the recording front end writes them down), the counter
/// caption it leaves, the records written and the bucket files (name -> bytes).
struct Run {
    std::vector<std::string> boxes;
    // The captions the counter is repainted with when the clock moves on by 15 ms at each
    // reading: every tenth record's, and before each box the count when it moved since.
    std::vector<std::string> painted;
    std::string caption;
    long records = 0;
    std::map<std::string, std::string> buckets;
};

/// One export of `bytes` in `layout`, the counter showing `captionBefore` at its start.
inline Run run(std::string_view bytes, Layout layout, const std::string& captionBefore) {
    const auto runBox = [](const std::string& text) {
        return testing_support::boxCall(text, 16, "ADIF2TROvak");
    };
    Run out;
    out.caption = captionBefore;
    QsoRecord record;
    ModuliLettura(record);
    const auto lines = splitLines(bytes);
    std::size_t next = 0;
    bool header = false;
    std::string carry;
    long paintedCount = 0;
    const auto paint = [&] {
        out.painted.push_back(countText(out.records));
        paintedCount = out.records;
    };
    const auto showCount = [&] {
        if (out.records != paintedCount) {
            paint();
        }
    };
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
        // The line behind the header's line is read in the same pass, with no end test.
        if (next == lines.size()) {
            out.boxes.push_back(runBox("CHECK MINIMAL IMPORT QSOs!"));
            return out;
        }
        carry += lines[next++];
        for (std::size_t q; (q = upperCopy(carry).find("<EOR>")) != std::string::npos;) {
            const std::string text = carry.substr(0, q + 7);
            for (int i = 1; i <= kFieldCount; ++i) {
                record.value(i) = value(text, i);
            }
            const int recordError = Controllo_Adif_Import(record);
            if (recordError != 0) {
                showCount();
                out.boxes.push_back(
                    testing_support::boxCall("Error - " + std::to_string(recordError), 0, {}));
            }
            std::string line;
            appendLogLine(record, layout, line);
            const auto name = bucketFileName(bucketCharacter(record, layout));
            if (!name) {
                showCount();
                out.boxes.push_back(
                    runBox("QSONr: " + out.caption + " - Error on import, try repeating import"));
                return out;
            }
            out.buckets[*name] += line + "\r\n";
            ++out.records;
            out.caption = countText(out.records);
            if (out.records % 10 == 0) {
                paint();
            }
            carry.erase(0, q + 5);
        }
    }
    showCount();
    out.boxes.push_back(testing_support::kEndBox);
    if (!header) {
        out.boxes.push_back(testing_support::kNoHeaderBox);
    }
    return out;
}

} // namespace adif2trovak::plain

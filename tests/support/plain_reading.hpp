#pragma once

// The conversion rules read as plainly as they are written: whole lines, one search per tag
// name in an upper-cased copy, one record at a time, no blocks, batches or threads. Tests and
// fuzzers hold the converter to it.

#include "normalise/normalise.hpp"
#include "output/log_line.hpp"
#include "record/text.hpp"
#include "run/exporter.hpp"
#include "run/front_end.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak::plain {

/// A front end that answers at once and notes each box as "style|title|text" and the caption
/// of each repaint of the counter.
class NotingFrontEnd final : public FrontEnd {
public:
    std::string fileNameText() override { return "adif.txt"; }
    std::string counterCaption() override { return caption; }
    void setCounterCaption(std::string_view text) override { caption = text; }
    void repaintCounter() override { painted.push_back(caption); }
    void showMessage(std::string_view text, unsigned style,
                     std::optional<std::string_view> title) override {
        boxes.push_back(std::to_string(style) + "|" + std::string(title.value_or("-")) + "|" +
                        std::string(text));
    }

    std::string caption = "0";
    std::vector<std::string> painted;
    std::vector<std::string> boxes;
};

/// The lines of the input: a line ends at CR, LF or CR LF; a line end at the very end makes
/// no further line.
inline std::vector<std::string_view> splitLines(std::string_view bytes) {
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

/// A length text is a whole number when it is decimal digits with spaces around them, at
/// most 2147483647.
inline bool readsAsLength(std::string_view text, std::size_t& length) {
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

/// The value of catalogue entry `i` in a record text, step by step.
inline std::string value(std::string_view text, int i) {
    const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
    std::string tag = "<";
    tag += upperCopy(row.name);
    tag += ':';
    const std::size_t p = upperCopy(text).find(tag);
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

/// What one export does: its boxes ("style|title|text"), the counter caption it leaves, the
/// records written and the bucket files (name -> bytes).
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
    static const std::string kRunTitle = "16|ADIF2TROvak|";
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
            out.boxes.push_back(kRunTitle + "CHECK MINIMAL IMPORT QSOs!");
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
                out.boxes.push_back("0|-|Error - " + std::to_string(recordError));
            }
            std::string line;
            appendLogLine(record, layout, line);
            const auto name = bucketFileName(bucketCharacter(record, layout));
            if (!name) {
                showCount();
                out.boxes.push_back(kRunTitle + "QSONr: " + out.caption +
                                    " - Error on import, try repeating import");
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
    out.boxes.push_back("64|TROvak|END OF ADIF2TROvak EXPORT\r\n\r\nnew path "
                        "[...\\www\\log1 and log2] with your data");
    if (!header) {
        out.boxes.push_back("0|-|SORRY NO <EOH> HEADER IN ADIF FILE");
    }
    return out;
}

} // namespace adif2trovak::plain

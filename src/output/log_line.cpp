#include "output/log_line.hpp"

#include "record/text.hpp"

#include <algorithm>
#include <cstring>

namespace adif2trovak {

namespace {

// The first `count` characters of a value; the fill has made each value at least as long as
// its width, and every column is at most as wide as a filled value except SOLOCALL in LOG2,
// whose cut of 12 may exceed its width of 10: then the column is as wide as the value.
void appendColumn(std::string& line, const std::string& value, std::size_t count) {
    line.append(value, 0, std::min(count, value.size()));
}

} // namespace

void fillWidths(QsoRecord& record) {
    for (int i = 1; i <= kFieldCount; ++i) {
        std::string& value = record.value(i);
        if (value.empty()) {
            value.assign(1, ' ');
        }
        const auto width = static_cast<std::size_t>(std::max<int>(record.width(i), 0));
        if (value.size() < width) {
            value.append(width - value.size(), ' ');
        }
    }
}

void appendLogLine(const QsoRecord& r, int CallDXC, std::string& line) {
    appendColumn(line, r.value(entry::QsoDate), 14);
    line += ' ';
    appendColumn(line, r.value(entry::Band), 5);
    line += ' ';
    appendColumn(line, r.value(entry::Mode), 5);
    line += ' ';
    appendColumn(line, r.value(entry::RstRcvd), 3);
    line += ' ';
    appendColumn(line, r.value(entry::RstSent), 3);
    line += ' ';
    appendColumn(line, r.value(entry::QslSent), 1);
    line += "  ";
    if (CallDXC == static_cast<int>(Layout::Log1)) {
        appendColumn(line, r.value(entry::SoloCall), 10);
        appendColumn(line, r.value(entry::Call), 12);
        line += ' ';
    } else {
        appendColumn(line, r.value(entry::Call), 10);
        appendColumn(line, r.value(entry::SoloCall), 12);
        line += "   ";
    }
    appendColumn(line, r.value(entry::QslVia), 10);
}

char bucketCharacter(const QsoRecord& record, int CallDXC) {
    const std::string& call =
        record.value(CallDXC == static_cast<int>(Layout::Log1) ? entry::SoloCall : entry::Call);
    return call.empty() ? ' ' : call.front();
}

std::optional<std::string> bucketFileName(char bucket) {
    const auto byte = static_cast<unsigned char>(bucket);
    if (byte < 32 || byte == 127 || std::strchr("/\\:*?\"<>|", bucket) != nullptr) {
        return std::nullopt;
    }
    std::string name;
    appendUtf8(name, windows1252CodePoint(byte));
    name += ".txt";
    return name;
}

} // namespace adif2trovak

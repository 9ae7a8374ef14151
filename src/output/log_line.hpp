#pragma once

// The web-log line of one contact: width fill of the record, the LOG1 and LOG2 layouts and the
// bucket file that a line goes to.

#include "record/qso_record.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// The two layouts of the web log; the numbers are the values of CallDXC.
enum class Layout : int { Log1 = 1, Log2 = 2 };

/// One column of a web-log line: the entry whose value it shows, the most of the value's first
/// characters it shows, and the spaces written behind it.
struct LineColumn {
    int entry;
    std::size_t count;
    std::size_t spaces;
};

/// Columns 1 to 38, the same in both layouts: date and time, band, mode, both reports and the
/// QSL-sent flag.
inline constexpr std::array<LineColumn, 6> kLineStartColumns = {{
    {entry::QsoDate, 14, 1},
    {entry::Band, 5, 1},
    {entry::Mode, 5, 1},
    {entry::RstRcvd, 3, 1},
    {entry::RstSent, 3, 1},
    {entry::QslSent, 1, 2},
}};

/// A layout's columns: those of kLineStartColumns, then the two calls and the QSL route.
constexpr std::array<LineColumn, 9> lineColumnsWith(const std::array<LineColumn, 3>& calls) {
    std::array<LineColumn, 9> columns{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = i < kLineStartColumns.size() ? kLineStartColumns[i]
                                                  : calls[i - kLineStartColumns.size()];
    }
    return columns;
}

/// The columns of a LOG1 line, left to right: the single call files the contact.
inline constexpr std::array<LineColumn, 9> kLog1Columns = lineColumnsWith({{
    {entry::SoloCall, 10, 0},
    {entry::Call, 12, 1},
    {entry::QslVia, 10, 0},
}});

/// The columns of a LOG2 line: the call as logged files the contact, and the single call behind
/// it shows up to 12 characters although its catalogue width is 10.
inline constexpr std::array<LineColumn, 9> kLog2Columns = lineColumnsWith({{
    {entry::Call, 10, 0},
    {entry::SoloCall, 12, 3},
    {entry::QslVia, 10, 0},
}});

/// The columns of `layout`'s line.
constexpr const std::array<LineColumn, 9>& lineColumns(Layout layout) {
    return layout == Layout::Log1 ? kLog1Columns : kLog2Columns;
}

/// The width of an entry's value after the width fill at the least: its catalogue width, at
/// least one character.
constexpr std::size_t filledWidth(int entryNumber) {
    const int width = kCatalogue[static_cast<std::size_t>(entryNumber - 1)].width;
    return static_cast<std::size_t>(width < 1 ? 1 : width);
}

/// The narrowest a column can be: as wide as it shows (`count`) unless the filled value may be
/// shorter, as LOG2's single call is (10 of 12): such a column grows with its value, and the
/// columns behind it move right.
constexpr std::size_t leastWidth(const LineColumn& column) {
    const std::size_t filled = filledWidth(column.entry);
    return filled < column.count ? filled : column.count;
}

/// The entries whose values the web-log line and the bucket character show, as bits
/// 1 << entry number.
extern const std::uint64_t kLineEntries;

/// The room that writeLogLine needs for a line: more than the longest line.
inline constexpr std::size_t kLineRoom = 80;

/// Writes the web-log line of a normalised record at `line`, which has kLineRoom bytes of room,
/// and returns its length (without line end); the room behind the line holds bytes of no
/// meaning. Each column shows the first characters of its value after the width fill (an empty
/// value is one space, a shorter one is padded with spaces to its entry's width in the
/// catalogue; nothing is cut by the fill): 71 characters, or 72/73 in LOG2 when the single call
/// is longer than 10.
std::size_t writeLogLine(const QsoRecord& record, Layout layout, char* line);

/// Appends the web-log line of a normalised record to `line` (see writeLogLine).
void appendLogLine(const QsoRecord& record, Layout layout, std::string& line);

/// The bucket character: the first character of SOLOCALL (LOG1) or CALL (LOG2) after the
/// width fill, so a space when the value is empty.
inline char bucketCharacter(const QsoRecord& record, Layout layout) {
    const FieldValue& call = record.value(layout == Layout::Log1 ? entry::SoloCall : entry::Call);
    return call.empty() ? ' ' : call.front();
}

/// The file name ("Q.txt") of the bucket file for `bucket`, in UTF-8 with the byte read in the
/// system's code page (systemTextToUtf8: "Ä.txt" for 0xC4 in Windows-1252); nothing when the
/// character cannot stand in a file name on Windows or Linux (/ \ : * ? " < > | and control
/// characters).
std::optional<std::string> bucketFileName(char bucket);
/// True when `bucket` can name a bucket file (bucketFileName gives a name).
inline bool namesBucketFile(char bucket) {
    // A table: the question is asked for every record.
    static constexpr std::array<bool, 256> kNamesFile = [] {
        std::array<bool, 256> names{};
        for (int byte = 32; byte < 256; ++byte) {
            names[static_cast<std::size_t>(byte)] =
                byte != 127 && std::string_view("/\\:*?\"<>|").find(static_cast<char>(byte)) ==
                                   std::string_view::npos;
        }
        return names;
    }();
    return kNamesFile[static_cast<unsigned char>(bucket)];
}

} // namespace adif2trovak

// The conversion checked against a reference written as plainly as the rules read: whole
// lines, one search per tag name, no blocks, no batches, no second thread. Generated inputs mix
// catalogue tags in any letter case, markers, bad lengths, stray "<" and every line end; the
// run reads them in blocks of a few bytes so every marker and tag is cut somewhere.

#include "normalise/normalise.hpp"
#include "output/log_line.hpp"
#include "record/text.hpp"
#include "run/exporter.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <map>
#include <random>

namespace adif2trovak {
namespace {

using testing_support::readFile;
using testing_support::RecordingFrontEnd;
using testing_support::TempAppFolder;

// Lines end at CR, CR LF or LF; a line end at the very end makes no further line.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    // True while characters have come since the last line end, so that text after the final line
    // end still makes a line.
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            // A CR followed by LF is one line end, so "a\r\n\nb" gives "a", "", "b" and not an
            // extra empty line.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += c;
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

// The value of catalogue entry `i` in a record text, searched the plain way.
std::string referenceValue(const std::string& text, int i) {
    // Catalogue entries are numbered from 1, so entry `i` sits at index i - 1.
    const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
    const std::string upperText = upperCopy(text);
    // Only the first occurrence counts, found case-insensitively; positions in the upper-case copy
    // are then used directly in `text`.
    const std::size_t p = upperText.find("<" + upperCopy(row.name) + ":");
    std::string value;
    if (p != std::string::npos) {
        // The searched string ends in ':', so this finds the colon right after the tag name.
        const std::size_t c1 = text.find(':', p + 1);
        const std::size_t g = text.find('>', c1 + 1);
        // The last colon before '>' marks a type indicator when it is not c1: for "<CALL:5:S>" the
        // length text is "5", and for "<CALL:5:X:Y>" it is "5:X", which is unreadable.
        const std::size_t c2 = text.rfind(':', g);
        const std::string lengthText =
            c2 != c1 ? text.substr(c1 + 1, c2 - c1 - 1) : text.substr(c1 + 1, g - c1 - 1);
        const std::string digits(trimSpaces(lengthText));
        // At most ten digits keeps stoll from overflowing; "-1", an empty length and "5:X" fail
        // here and leave the value empty.
        bool readable = !digits.empty() && digits.size() <= 10 &&
                        digits.find_first_not_of("0123456789") == std::string::npos;
        // Lengths above 2147483647 are unreadable as well.
        if (readable && std::stoll(digits) <= 2147483647LL) {
            const auto length = static_cast<std::size_t>(std::stoll(digits));
            // The value is the declared length or the entry's width, whichever is smaller; substr
            // stops at the end of the text when the length runs past it.
            value = text.substr(g + 1, std::min<std::size_t>(length, row.width));
        }
    }
    value = std::string(trimSpaces(value));
    // A Comment value whose second-to-last character is '<' loses its last two characters, so
    // "abc<E" becomes "abc".
    if (i == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
        value.resize(value.size() - 2);
    }
    return value;
}

// Expected result of a run: its outcome, each bucket file's bytes with CRLF-ended lines, and the
// records written.
struct ReferenceRun {
    ExportOutcome outcome = ExportOutcome::Completed;
    std::map<std::string, std::string> files; // bucket file name -> bytes
    long records = 0;
};

ReferenceRun referenceRun(const std::string& bytes, Layout layout) {
    ReferenceRun run;
    const std::vector<std::string> lines = splitLines(bytes);
    QsoRecord record;
    // Each catalogue value of this one record is overwritten for every record text below.
    ModuliLettura(record);
    bool header = false;
    std::string carry;
    std::size_t next = 0;
    while (next < lines.size()) {
        bool headerThisPass = false;
        if (!header) {
            const std::string& line = lines[next++];
            // Case-insensitive search for the last "<EOH>" of the line; the carry starts five
            // characters on, right behind it.
            const std::size_t p = upperCopy(line).rfind("<EOH>");
            if (p != std::string::npos) {
                carry = line.substr(p + 5);
                header = true;
                headerThisPass = true;
            }
        }
        // Lines before the header line are consumed and ignored.
        if (!header) {
            continue;
        }
        // A header on the last line leaves nothing to read: MinimalImport with no files.
        if (headerThisPass && next == lines.size()) {
            run.outcome = ExportOutcome::MinimalImport;
            run.files.clear();
            return run;
        }
        // Lines are joined with no line end between them, and the rest of the header line runs
        // straight into the next line.
        carry += lines[next++];
        for (;;) {
            // Several records on one carried text are each taken here before the next line is
            // added.
            const std::size_t q = upperCopy(carry).find("<EOR>");
            if (q == std::string::npos) {
                break;
            }
            // The record text keeps the marker and up to two characters behind it.
            const std::string text = carry.substr(0, q + 7);
            for (int i = 1; i <= kFieldCount; ++i) {
                record.value(i) = referenceValue(text, i);
            }
            Controllo_Adif_Import(record);
            std::string line;
            appendLogLine(record, static_cast<int>(layout), line);
            // A record whose bucket character has no file name stops the run with ImportError.
            const auto name = bucketFileName(bucketCharacter(record, static_cast<int>(layout)));
            if (!name) {
                run.outcome = ExportOutcome::ImportError;
                return run;
            }
            run.files[*name] += line + "\r\n";
            ++run.records;
            // Only the text through the marker is dropped, so the two characters behind it also
            // begin the next record; text that no "<EOR>" ends is never written.
            carry.erase(0, q + 5);
        }
    }
    // An input with no line holding "<EOH>", including an empty one, gives NoHeader.
    run.outcome = header ? ExportOutcome::Completed : ExportOutcome::NoHeader;
    return run;
}

// A random ADIF-like text: catalogue and other tags in any case, with right, wrong and
// unreadable lengths, type indicators, markers, stray brackets, line ends of every kind.
std::string randomAdif(std::mt19937& rng) {
    // A number from 0 to n - 1.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const auto anyCase = [&](std::string text) {
        for (char& c : text) {
            // Each upper-case letter becomes lower case with a chance of one in three.
            if (pick(3) == 0 && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 32);
            }
        }
        return text;
    };
    static const char* const kValues[] = {
        "QQ1AA",    "SV8/QQ7ZZZ", "qq2bb/p", "20240131", "1425",  "142530",  "14.074",
        "20m",      "CW",         "SSB",     "59",       "599",   "Y",       "via QQ3CC direct",
        "SAT",      "AO-91",      "R0MIR",   "",         "  x  ", "a<b>c:d", "<EOR>",
        "\xc4\xe9", "JN45ab"};
    static const char* const kOthers[] = {"APP_X", "TX_PWR", "STATION_CALLSIGN", "EO", "E"};
    // The last two choices make no line end.
    const char* const kEnds[] = {"\r\n", "\n", "\r", " ", ""};
    std::string out;
    // One text in eight has no header marker.
    if (pick(8) != 0) {
        out += pick(2) == 0 ? "header text " : "";
        out += anyCase("<EOH>");
        out += kEnds[pick(5)];
    }
    const std::size_t tokens = 5 + pick(60);
    for (std::size_t t = 0; t < tokens; ++t) {
        // Out of twenty: twelve tags, three record ends, three line ends, two stray "<" or "<E".
        const std::size_t kind = pick(20);
        if (kind < 12) {
            // One tag in six is outside the catalogue.
            const std::string name =
                pick(6) == 0 ? kOthers[pick(5)] : std::string(kCatalogue[pick(kFieldCount)].name);
            const std::string value = kValues[pick(std::size(kValues))];
            std::string length = std::to_string(value.size());
            switch (pick(12)) {
            case 0:
                // A length one to nine too long, which reaches into whatever follows the value;
                // cases 6 to 11 keep the correct length.
                length = std::to_string(value.size() + 1 + pick(9));
                break;
            case 1:
                length = "-1";
                break;
            case 2:
                length = "";
                break;
            case 3:
                length += ":D";
                break;
            case 4:
                length = " " + length + " ";
                break;
            case 5:
                length += ":X:Y";
                break;
            default:
                break;
            }
            out += "<" + anyCase(name) + ":" + length + ">" + value;
        } else if (kind < 15) {
            out += anyCase("<EOR>");
        } else if (kind < 18) {
            out += kEnds[pick(3)];
        } else {
            out += pick(2) == 0 ? "<" : "<E";
        }
    }
    return out;
}

TEST(ReferenceRun, GeneratedInputsConvertAsThePlainReadingSays) {
    // A fixed seed, so a failing round repeats on every run.
    std::mt19937 rng(20241212);
    for (int round = 0; round < 1500; ++round) {
        const std::string adif = randomAdif(rng);
        const Layout layout = round % 2 == 0 ? Layout::Log1 : Layout::Log2;
        const ReferenceRun expected = referenceRun(adif, layout);

        TempAppFolder app;
        app.write("adif.txt", adif);
        RecordingFrontEnd frontEnd;
        // The last argument cycles through 1 to 7 over the rounds.
        Exporter exporter(app.path(), frontEnd, realFileSystem(), 1 + round % 7);
        const ExportReport report = exporter.exportCommand(layout);

        SCOPED_TRACE("round " + std::to_string(round) + ": " + adif);
        ASSERT_EQ(report.outcome, expected.outcome);
        if (expected.outcome == ExportOutcome::ImportError) {
            continue; // a bad bucket character: the files written before it are checked elsewhere
        }
        EXPECT_EQ(report.recordsWritten, expected.records);
        const auto folder = outputFolder(app.path(), layout);
        std::map<std::string, std::string> actual;
        // Every file of the output folder is compared, so an extra or missing bucket file fails as
        // well as wrong bytes.
        for (const auto& name : testing_support::fileNames(folder)) {
            actual[name] = readFile(folder / name);
        }
        ASSERT_EQ(actual, expected.files);
    }
}

} // namespace
} // namespace adif2trovak

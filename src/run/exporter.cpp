#include "run/exporter.hpp"

#include "io/line_reader.hpp"
#include "output/bucket_files.hpp"
#include "record/tag_scan.hpp"
#include "record/text.hpp"
#include "run/record_pipeline.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>

namespace adif2trovak {

namespace {

constexpr std::string_view kHeaderEnd = "<EOH>";
constexpr std::string_view kRecordEnd = "<EOR>";
// Behind "<EOR>" a record's text keeps at most this many characters of its line.
constexpr std::size_t kCharsBehindRecordEnd = 2;

constexpr std::string_view kEndMessage =
    "END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] with your data";
constexpr std::string_view kNoHeaderMessage = "SORRY NO <EOH> HEADER IN ADIF FILE";
constexpr std::string_view kMinimalImportMessage = "CHECK MINIMAL IMPORT QSOs!";
constexpr std::string_view kRunTitle = "ADIF2TROvak";

// The header scan: reads whole lines until one holds "<EOH>". Returns the input offset of the
// text behind the last "<EOH>" of that line, or nothing when the input ends without one.
std::optional<std::uint64_t> scanHeader(LineReader& reader) {
    while (!reader.atEnd()) {
        std::optional<std::uint64_t> behindMarker;
        // The last few characters of the line so far, so a marker split between two pieces
        // of a long line is found too.
        std::string tail;
        LinePiece piece;
        do {
            piece = reader.next();
            const std::size_t inPiece = rfindNoCase(piece.text, kHeaderEnd);
            if (inPiece != std::string_view::npos) {
                behindMarker = piece.offset + inPiece + kHeaderEnd.size();
            } else if (!tail.empty()) {
                std::string seam = tail;
                seam.append(piece.text.substr(0, kHeaderEnd.size() - 1));
                const std::size_t inSeam = rfindNoCase(seam, kHeaderEnd);
                if (inSeam != std::string_view::npos) {
                    behindMarker = piece.offset - tail.size() + inSeam + kHeaderEnd.size();
                }
            }
            tail.append(piece.text.substr(piece.text.size() -
                                          std::min(piece.text.size(), kHeaderEnd.size() - 1)));
            if (tail.size() > kHeaderEnd.size() - 1) {
                tail.erase(0, tail.size() - (kHeaderEnd.size() - 1));
            }
        } while (!piece.endsLine && !reader.atEnd());
        if (behindMarker) {
            return behindMarker;
        }
    }
    return std::nullopt;
}

// Record gathering: from the text behind "<EOH>" on, lines are joined without their ends; every
// "<EOR>" ends one record, whose text reaches two characters of its line behind the marker,
// and the text behind the marker starts the next record. A record whose "<EOR>" never comes
// is dropped at the end of the input.
void gatherRecords(LineReader& reader, RecordPipeline& pipeline) {
    // The carry text holds the record being gathered while it spans pieces.
    std::string carry;
    std::size_t scanFrom = 0; // the next "<EOR>" starts at or after it
    // The rest of the header's line is joined to the next line before any search, so a record
    // on it takes the characters behind its "<EOR>" from that next line.
    bool onHeaderLine = true;
    while (!reader.atEnd()) {
        const LinePiece piece = reader.next();
        // The header's line goes on into the next line; any other line ends with its end.
        const bool lineGoesOn = !piece.endsLine || onHeaderLine;
        onHeaderLine = onHeaderLine && !piece.endsLine;
        // A piece whose line ends and that finds no record pending is searched where it lies,
        // uncopied. Any other is copied first: telling whether its line goes on reads the next
        // block over it.
        const bool inCarry = !carry.empty() || lineGoesOn;
        if (inCarry) {
            carry.append(piece.text);
        }
        const bool lineDone = !lineGoesOn || reader.atEnd();
        const std::string_view text = inCarry ? std::string_view(carry) : piece.text;
        std::size_t recordStart = 0;
        std::size_t pos = scanFrom;
        for (;;) {
            const ScanStop stop = findRecordEnd(text, pos);
            if (stop.kind == Opening::Nothing) {
                pos = text.size();
                break;
            }
            if (stop.kind == Opening::NeedMore) {
                // The marker may go on in the text still to come.
                pos = stop.pos;
                break;
            }
            const std::size_t open = stop.pos;
            const std::size_t behind = open + kRecordEnd.size();
            if (text.size() - behind < kCharsBehindRecordEnd && !lineDone) {
                // The characters behind the marker are still to come on this line.
                pos = open;
                break;
            }
            const std::size_t end = std::min(text.size(), behind + kCharsBehindRecordEnd);
            pipeline.add(text.substr(recordStart, end - recordStart));
            recordStart = behind;
            pos = behind;
        }
        if (inCarry) {
            carry.erase(0, recordStart);
        } else {
            carry.assign(text.substr(recordStart));
        }
        scanFrom = pos - recordStart;
    }
}
} // namespace

std::string countText(long count) {
    std::array<char, 24> digits{};
    digits[0] = ' ';
    const auto end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), count).ptr;
    return std::string(digits.data(), end);
}

std::filesystem::path outputFolder(const std::filesystem::path& appFolder, Layout layout) {
    return appFolder / "www" / (layout == Layout::Log1 ? "log1" : "log2");
}

std::filesystem::path resolveInputPath(const std::filesystem::path& appFolder,
                                       std::string_view NomeFile) {
    std::string name = windows1252ToUtf8(NomeFile);
    std::replace(name.begin(), name.end(), '\\', '/');
    // Plain concatenation, as the name was typed: a leading separator stays below the folder.
    std::filesystem::path exact = appFolder.native() + "/" + name;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error)) || name.empty()) {
        return exact;
    }
    // The window upper-cases what is typed: find each component ignoring ASCII letter case.
    std::string resolved = appFolder.native();
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string component = name.substr(start, end - start);
        std::string chosen = component;
        if (!component.empty() && component != "." && component != ".." &&
            !std::filesystem::exists(
                std::filesystem::symlink_status(resolved + "/" + component, error))) {
            const std::string wanted = upperCopy(component);
            for (const std::string& candidate : folderEntries(resolved)) {
                if (upperCopy(candidate) == wanted) {
                    chosen = candidate;
                    break;
                }
            }
        }
        resolved += "/" + chosen;
        start = end + 1;
    }
    return resolved;
}

bool FileExists(FileSystem& fileSystem, const std::filesystem::path& filename) {
    return fileSystem.openRead(filename) != nullptr;
}

namespace {
void prepareOutputFolder(FileSystem& fileSystem, const std::filesystem::path& appFolder,
                         Layout layout) {
    // An existing folder stays; every failure here shows later, when a bucket file cannot
    // be opened.
    fileSystem.createFolder(appFolder / "www");
    const auto folder = outputFolder(appFolder, layout);
    fileSystem.createFolder(folder);
    fileSystem.deleteTxtFiles(folder);
}
} // namespace

void controllo_path1(FileSystem& fileSystem, const std::filesystem::path& appFolder) {
    prepareOutputFolder(fileSystem, appFolder, Layout::Log1);
}

void controllo_path2(FileSystem& fileSystem, const std::filesystem::path& appFolder) {
    prepareOutputFolder(fileSystem, appFolder, Layout::Log2);
}

Exporter::Exporter(std::filesystem::path appFolder, FrontEnd& frontEnd, FileSystem& fileSystem,
                   std::size_t readBlockBytes)
    : m_appFolder(std::move(appFolder)), m_frontEnd(frontEnd), m_fileSystem(fileSystem),
      m_readBlockBytes(std::max<std::size_t>(readBlockBytes, 1)) {}

ExportReport Exporter::exportCommand(Layout layout) {
    NomeFile = m_frontEnd.fileNameText();
    const bool nameUsable = NomeFile.find('\0') == std::string::npos;
    return exportPath(nameUsable ? resolveInputPath(m_appFolder, NomeFile) : m_appFolder, layout);
}

ExportReport Exporter::exportFile(const std::filesystem::path& adifFile, Layout layout) {
    NomeFile = adifFile.string();
    return exportPath(adifFile, layout);
}

ExportReport Exporter::exportPath(const std::filesystem::path& path, Layout layout) {
    // A NUL cannot stand in a path: such a name names no file.
    if (NomeFile.find('\0') != std::string::npos || !FileExists(m_fileSystem, path)) {
        m_frontEnd.showMessage("ADIF FILE NAME ERROR", MB_OK, std::nullopt);
        return {};
    }
    CallDXC = layout;
    if (layout == Layout::Log1) {
        controllo_path1(m_fileSystem, m_appFolder);
    } else {
        controllo_path2(m_fileSystem, m_appFolder);
    }
    return letturaADIF(path);
}

ExportReport Exporter::letturaADIF(const std::filesystem::path& path) {
    ExportReport report;
    report.outputFolder = outputFolder(m_appFolder, CallDXC);
    std::int32_t NrImport = 0; // records written in this run
    const std::string captionBefore = m_frontEnd.counterCaption();

    ModuliLettura(m_record);
    BucketFiles buckets(m_fileSystem, report.outputFolder);
    std::unique_ptr<InputFile> input;
    bool headerFound = false;

    // Each converted record, in input order: its record error is shown, its line appended to
    // its bucket file, and the counter set; every tenth record repaints the counter at once.
    CountCaption caption;
    const auto writeRecord = [&](const ConvertedRecord& record) {
        if (record.recordError != 0) {
            buckets.flush();
            ++report.recordErrors[static_cast<std::size_t>(record.recordError)];
            m_frontEnd.showRecordError(
                {record.recordError, static_cast<long>(NrImport) + 1, record.call});
        }
        buckets.append(record.bucket, record.line, static_cast<long>(NrImport) + 1);
        ++NrImport;
        caption.increment();
        if (NrImport % 10 == 0) {
            m_frontEnd.setCounterCaption(caption.text());
            m_frontEnd.repaintCounter();
        }
        m_frontEnd.setCounterCaption(caption.text());
    };
    RecordPipeline pipeline(m_record, CallDXC, writeRecord);

    const auto fail = [&](ExportOutcome outcome, std::string_view text) {
        buckets.abandon();
        input.reset();
        report.outcome = outcome;
        report.recordsWritten = NrImport;
        report.bucketFiles = buckets.filesOpened();
        m_frontEnd.showMessage(text, MB_OK | MB_ICONERROR, kRunTitle);
        return report;
    };

    try {
        input = m_fileSystem.openRead(path);
        if (!input) {
            throw FileFailure("cannot open the ADIF file");
        }
        LineReader reader(*input, m_readBlockBytes);
        const auto behindHeader = scanHeader(reader);
        headerFound = behindHeader.has_value();
        if (headerFound) {
            // The line after the header's line is read at once: when the header's line is
            // the last one, that read runs past the end of the input.
            if (reader.atEnd()) {
                return fail(ExportOutcome::MinimalImport, kMinimalImportMessage);
            }
            reader.seek(*behindHeader);
            gatherRecords(reader, pipeline);
        }
        pipeline.finish();
        buckets.close();
    } catch (const FileFailure& failure) {
        long firstLost = failure.firstLostRecord();
        if (firstLost == 0) {
            // The records read before a failure are written before it is reported; after a
            // failure of the writing itself, nothing more is.
            try {
                pipeline.finish();
            } catch (const FileFailure& later) {
                firstLost = later.firstLostRecord();
            }
        }
        if (firstLost != 0) {
            // Buffered lines did not reach their file: the run ends before the first of them,
            // with the files and the counter as they stood before that record.
            buckets.abandon(firstLost);
            NrImport = static_cast<std::int32_t>(firstLost - 1);
            const std::string caption = NrImport == 0 ? captionBefore : countText(NrImport);
            if (caption != m_frontEnd.counterCaption()) {
                m_frontEnd.setCounterCaption(caption);
                m_frontEnd.repaintCounter();
            }
        }
        const std::string text =
            "QSONr: " + m_frontEnd.counterCaption() + " - Error on import, try repeating import";
        return fail(ExportOutcome::ImportError, text);
    }

    report.recordsWritten = NrImport;
    report.bucketFiles = buckets.filesOpened();
    report.outcome = headerFound ? ExportOutcome::Completed : ExportOutcome::NoHeader;
    m_frontEnd.showMessage(kEndMessage, MB_OK | MB_ICONINFORMATION, std::string_view("TROvak"));
    NrImport = 0;
    if (!headerFound) {
        m_frontEnd.showMessage(kNoHeaderMessage, MB_OK, std::nullopt);
    }
    input.reset();
    return report;
}

} // namespace adif2trovak

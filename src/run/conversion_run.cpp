#include "run/conversion_run.hpp"

#include "io/line_reader.hpp"
#include "io/platform/stop_signals.hpp"
#include "record/record_splitter.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace adif2trovak {

namespace {
constexpr std::string_view kEndMessage =
    "END OF ADIF2TROvak EXPORT\r\n\r\nnew path [...\\www\\log1 and log2] with your data";
constexpr std::string_view kNoHeaderMessage = "SORRY NO <EOH> HEADER IN ADIF FILE";
constexpr std::string_view kMinimalImportMessage = "CHECK MINIMAL IMPORT QSOs!";
constexpr std::string_view kRunTitle = "ADIF2TROvak";
// The part of a long line that the record splitter is given at once.
constexpr std::size_t kCarriedPieceBytes = 64 * 1024;

// What failed, and the file it names (`fileNamedByNone` when the failure names none).
void describe(FailureCause& cause, const FileFailure& failure,
              const std::filesystem::path& fileNamedByNone) {
    cause.kind =
        cause.recordNumber != 0 ? FailureKind::BadBucketCharacter : FailureKind::FileOperation;
    cause.what = failure.what();
    cause.file = failure.file().empty() ? fileNamedByNone : failure.file();
    cause.errorNumber = failure.errorNumber();
}

// The text of the box of a failed file operation: it names the count that the counter shows.
std::string importErrorText(FrontEnd& frontEnd) {
    return "QSONr: " + frontEnd.counterCaption() + " - Error on import, try repeating import";
}
// The same for an atomic export, which published no record: no count, and what still stands.
constexpr std::string_view kUnpublishedErrorMessage =
    "Error on import, try repeating import: nothing was published, the previous export stands";
} // namespace

std::string countText(std::int64_t count) {
    std::array<char, 24> digits{};
    digits[0] = ' ';
    const auto end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), count).ptr;
    return std::string(digits.data(), end);
}

ConversionRun::ConversionRun(FileSystem& fileSystem, FrontEnd& frontEnd,
                             std::filesystem::path outputFolder, QsoRecord& record, Layout layout,
                             RepaintClock repaintClock, StopToken stop,
                             BucketFiles::Staging staging)
    : m_fileSystem(fileSystem), m_frontEnd(frontEnd), m_captionBefore(m_frontEnd.counterCaption()),
      m_stop(stop), m_counter(frontEnd, std::move(repaintClock)), m_layout(layout),
      m_buckets(fileSystem, outputFolder, BucketFiles::kRoundBytes, staging),
      m_pipeline(record, LayoutConversion{layout},
                 [this](std::span<const ConvertedRecord> records) { writeRecords(records); }) {
    m_report.outputFolder = std::move(outputFolder);
    m_report.atomic = staging == BucketFiles::Staging::Staged;
}

ConversionRun::~ConversionRun() {
    if (m_freeing.joinable()) {
        m_freeing.join();
    }
}

ExportReport ConversionRun::run(std::unique_ptr<InputFile> input,
                                const std::filesystem::path& inputPath, std::size_t readBlockBytes,
                                const FolderPreparation& prepare) {
    m_input = std::move(input);
    m_inputPath = inputPath;
    try {
        LineReader reader(*m_input, readBlockBytes);
        if (m_stop.flag() != nullptr) {
            reader.stopOn(*m_stop.flag());
        }
        const auto behindHeader = scanHeader(reader);
        m_headerFound = behindHeader.has_value();
        if (m_headerFound) {
            // The line after the header's line is read at once: when the header's line is
            // the last one, that read runs past the end of the input.
            if (reader.atEnd()) {
                m_report.failure.kind = FailureKind::NothingAfterHeader;
                m_report.failure.what = "nothing follows the header's line in the ADIF file";
                m_report.failure.file = m_inputPath;
                return fail(ExportOutcome::MinimalImport, kMinimalImportMessage);
            }
            // The file is a log: only now is its output folder touched.
            m_stop.throwIfRequested();
            prepareFolder(prepare);
            reader.seek(*behindHeader);
            readRecords(reader);
        }
        m_pipeline.finish();
        m_stop.throwIfRequested();
        m_buckets.close();
        if (m_report.atomic && m_headerFound) {
            m_buckets.publish();
            m_published = true;
        }
    } catch (const FileFailure& failure) {
        return failOnImport(failure);
    } catch (const StopRequested& stop) {
        return interrupted(stop.signal);
    }
    return end();
}

void ConversionRun::prepareFolder(const FolderPreparation& prepare) {
    PreparedFolder prepared = prepare();
    m_lock = std::move(prepared.lock);
    m_folderPrepared = true;
    // The folder's manifest names the files of this export once they are whole; until then the
    // folder has none (in place: the old one went with the old files) or the old one (staged).
    m_buckets.writeManifest(m_layout);
    if (prepared.freeOldFiles) {
        try {
            m_freeing = std::thread(prepared.freeOldFiles);
            // The lines go into the space that is free already; beyond it, once that of the
            // old files is back, as when they were freed first.
            m_buckets.waitBeyond(m_fileSystem.availableBytes(m_report.outputFolder),
                                 [this] { m_freeing.join(); });
        } catch (const std::system_error&) {
            // No thread to spare: freed at once.
            prepared.freeOldFiles();
        }
    }
}

void ConversionRun::readRecords(LineReader& reader) {
    RecordSplitter splitter;
    splitter.setInputEnd(m_input->size());
    // A stop is looked at for each batch of records and each block read, and here once in so
    // many bytes of lines: lines joined to a record that never ends make no batch. Never for
    // each line, which would cost every record.
    std::uint64_t nextStopLook = 0;
    while (!reader.atEnd()) {
        const LinePiece piece = reader.next();
        if (piece.offset >= nextStopLook) {
            m_stop.throwIfRequested();
            nextStopLook = piece.offset + kCarriedPieceBytes;
        }
        // A piece of a line that goes on is copied to the splitter's carry before it is
        // searched: given in parts, the carry holds one part and a record, not a whole block.
        std::string_view rest = piece.text;
        std::uint64_t offset = piece.offset;
        while (!piece.endsLine && rest.size() > kCarriedPieceBytes) {
            m_stop.throwIfRequested();
            splitter.feed(rest.substr(0, kCarriedPieceBytes), false, offset);
            rest.remove_prefix(kCarriedPieceBytes);
            offset += kCarriedPieceBytes;
            addRecords(splitter, reader);
        }
        splitter.feed(rest, piece.endsLine, offset);
        addRecords(splitter, reader);
    }
    splitter.endInput();
    addRecords(splitter, reader);
    if (const auto from = splitter.unfinishedRecord()) {
        m_report.unfinishedFrom = *from;
        m_report.unfinishedBytes = m_input->size() - std::min(*from, m_input->size());
    }
}

void ConversionRun::addRecords(RecordSplitter& splitter, const LineReader& reader) {
    while (const auto Linea = splitter.next()) {
        // A record that lies in the reader's block is converted there, not copied.
        if (reader.holds(*Linea)) {
            m_pipeline.add(*Linea, reader.block());
        } else {
            m_pipeline.add(*Linea);
        }
    }
}

// The converted records of a batch, in input order: each record error is shown (the counter
// brought up to date first), each line appended to its bucket file, and each record counted.
// One call a batch: the path of a record without error makes no call of its own.
void ConversionRun::writeRecords(std::span<const ConvertedRecord> records) {
    m_stop.throwIfRequested();
    for (const ConvertedRecord& record : records) {
        const std::int64_t recordNumber = NrImport + 1;
        if (record.recordError != 0) {
            showRecordError(record, recordNumber);
        }
        try {
            m_buckets.append(record.bucket, record.line, recordNumber, record.readableEnd);
        } catch (const FileFailure&) {
            if (!namesBucketFile(record.bucket)) {
                m_report.failure.recordNumber = recordNumber;
                m_report.failure.call = record.call;
                m_report.failure.bucket = record.bucket;
            }
            throw;
        }
        ++NrImport;
        m_counter.recordWritten();
    }
}

void ConversionRun::showRecordError(const ConvertedRecord& record, std::int64_t recordNumber) {
    m_buckets.flush();
    m_report.recordErrors.add(record.recordError);
    m_lastErrorRecord = recordNumber;
    m_lastErrorCode = record.recordError;
    m_counter.show();
    m_frontEnd.showRecordError({record.recordError, recordNumber, record.call});
}

ExportReport ConversionRun::failOnImport(const FileFailure& failure) {
    // A failure that names no file is one of reading the input, or the record's bucket
    // character.
    describe(m_report.failure, failure,
             m_report.failure.recordNumber == 0 ? m_inputPath : std::filesystem::path());
    if (failure.firstLostRecord() == 0) {
        // The records read before a failure are written before it is reported; after a
        // failure of the writing itself, nothing more is.
        try {
            m_pipeline.finish();
        } catch (const FileFailure&) {
            // A record that cannot be written ends the records; those before it are flushed.
        }
        try {
            m_buckets.flush();
        } catch (const FileFailure&) {
            // The files were cut back to the records they hold in full, counted below.
        }
    }
    release();
    showRecordsOnDisk();
    return fail(ExportOutcome::ImportError, m_report.atomic ? std::string(kUnpublishedErrorMessage)
                                                            : importErrorText(m_frontEnd));
}

// The lines still buffered are dropped, not written: the run stops as soon as it can, with the
// records of the rounds already on disk.
ExportReport ConversionRun::interrupted(int signal) {
    release();
    showRecordsOnDisk();
    m_input.reset();
    m_report.outcome = ExportOutcome::Interrupted;
    m_report.stopSignal = signal;
    m_report.recordsWritten = NrImport;
    m_report.failure.kind = FailureKind::Interrupted;
    m_report.failure.what = "the run was interrupted by " + signalName(signal);
    m_report.failure.file = m_report.outputFolder;
    return m_report;
}

void ConversionRun::release() {
    // The log is let go before any box: a box left open holds no logger's save back.
    m_input.reset();
    m_buckets.abandon();
    m_lock.reset();
    m_report.previousExportKept = !m_folderPrepared || (m_report.atomic && !m_published);
    m_report.bucketFiles = m_buckets.filesWithLines();
    if (m_report.previousExportKept) {
        // No record of this run is published: none counts as rejected either.
        m_report.recordErrors.clear();
    } else if (m_lastErrorRecord > m_buckets.recordsOnDisk()) {
        m_report.recordErrors.remove(m_lastErrorCode);
        m_lastErrorRecord = 0;
    }
}

// The counter once the files are closed: the records whose lines are on disk. When buffered
// lines did not reach their files, the run ends with the count and the caption as they stood
// after the last record whose line is on disk.
void ConversionRun::showRecordsOnDisk() {
    if (m_buckets.recordsOnDisk() == NrImport) {
        m_counter.show();
        return;
    }
    NrImport = m_buckets.recordsOnDisk();
    const std::string caption = NrImport == 0 ? m_captionBefore : countText(NrImport);
    if (caption != m_frontEnd.counterCaption()) {
        m_frontEnd.setCounterCaption(caption);
        m_frontEnd.repaintCounter();
    }
}

ExportReport ConversionRun::fail(ExportOutcome outcome, std::string_view text) {
    release();
    m_input.reset();
    m_report.outcome = outcome;
    m_report.recordsWritten = NrImport;
    m_frontEnd.showMessage(text, MB_OK | MB_ICONERROR, kRunTitle);
    return m_report;
}

ExportReport ConversionRun::end() {
    release();
    m_report.recordsWritten = NrImport;
    m_report.outcome = m_headerFound ? ExportOutcome::Completed : ExportOutcome::NoHeader;
    if (!m_headerFound) {
        m_report.failure.kind = FailureKind::NoHeader;
        m_report.failure.what = "no <EOH> header in the ADIF file";
        m_report.failure.file = m_inputPath;
    }
    m_counter.show();
    m_frontEnd.showEndMessage(kEndMessage);
    NrImport = 0;
    if (!m_headerFound) {
        m_frontEnd.showMessage(kNoHeaderMessage, MB_OK, std::nullopt);
    }
    m_input.reset();
    return m_report;
}

} // namespace adif2trovak

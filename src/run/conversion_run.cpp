#include "run/conversion_run.hpp"

#include "io/line_reader.hpp"
#include "io/platform/stop_signals.hpp"
#include "record/record_splitter.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <stdexcept>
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
    CountCaption caption;
    caption.set(count);
    return std::string(caption.text());
}

struct ConversionRun::Part {
    Part(FileSystem& fileSystem, FrontEnd& frontEnd, RunTarget runTarget, RepaintClock clock,
         BucketFiles::Staging staging, bool secondLine)
        : target(std::move(runTarget)), counter(frontEnd, std::move(clock)),
          buckets(fileSystem, target.outputFolder, BucketFiles::kRoundBytes, staging),
          second(secondLine) {
        report.outputFolder = target.outputFolder;
        report.atomic = staging == BucketFiles::Staging::Staged;
    }
    ~Part() {
        if (freeing.joinable()) {
            freeing.join();
        }
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    RunTarget target;
    ExportReport report;
    RunCounter counter; // the counter label, shown at tenth records and before boxes
    BucketFiles buckets;
    bool second; // writes the records' second lines
    // Records written in this run. Record numbers and counts have 64 bits on every machine:
    // a log of minimal records passes 2^31 of them in some 30 GB.
    std::int64_t NrImport = 0;
    std::int64_t failedAt = 0;        // the record whose writing failed; 0 when none did
    std::string captionBefore;        // the counter caption before the layout's first record
    std::unique_ptr<FolderLock> lock; // the output folder's, while the files are written
    std::thread freeing;              // frees the old files' space; joined before it is needed
    bool folderPrepared = false;      // the old bucket files were deleted (or staged files begun)
    bool published = false;           // the staged files of an atomic export took their places
    // The record errors (record, code) whose lines may not be on disk yet; each error box
    // writes the lines before it, so at most one of them, unless the errors wait for the
    // layout's turn.
    std::deque<std::pair<std::int64_t, int>> unconfirmedErrors;
    bool writing = true;    // its files take lines
    bool turnBegun = false; // its messages show (the first layout's from the start)
    bool shown = false;     // its end was shown
    Ending ending = Ending::Completed;

    // The records up to which the layout met its record errors.
    std::int64_t lastRecordMet() const { return std::max(NrImport, failedAt); }
    // Tallies the errors whose lines are on disk now.
    void confirmErrors() {
        while (!unconfirmedErrors.empty() &&
               unconfirmedErrors.front().first <= buckets.recordsOnDisk()) {
            report.recordErrors.add(unconfirmedErrors.front().second);
            unconfirmedErrors.pop_front();
        }
    }
};

ConversionRun::ConversionRun(FileSystem& fileSystem, FrontEnd& frontEnd, QsoRecord& record,
                             std::vector<RunTarget> targets, RepaintClock repaintClock,
                             StopToken stop, BucketFiles::Staging staging, LayoutHooks hooks,
                             std::size_t deferredErrorBytes)
    : m_fileSystem(fileSystem), m_frontEnd(frontEnd), m_stop(stop), m_hooks(std::move(hooks)),
      m_deferred(deferredErrorBytes),
      m_pipeline(
          record,
          LayoutConversion{targets.at(0).layout,
                           targets.size() > 1 ? std::optional(targets[1].layout) : std::nullopt},
          [this](std::span<const ConvertedRecord> records) { writeRecords(records); },
          BatchLimits{.lineRoom = kLineRoom * std::min<std::size_t>(targets.size(), 2)}) {
    if (targets.size() > 2) {
        throw std::invalid_argument("a run writes one or two layouts");
    }
    for (RunTarget& target : targets) {
        m_parts.push_back(std::make_unique<Part>(fileSystem, frontEnd, std::move(target),
                                                 repaintClock, staging, !m_parts.empty()));
    }
}

ConversionRun::~ConversionRun() = default;

LayoutReports ConversionRun::run(std::unique_ptr<InputFile> input,
                                 const std::filesystem::path& inputPath,
                                 std::size_t readBlockBytes) {
    m_input = std::move(input);
    m_inputPath = inputPath;
    beginTurn(*m_parts.front());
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
                for (const auto& part : m_parts) {
                    part->report.failure.kind = FailureKind::NothingAfterHeader;
                    part->report.failure.what =
                        "nothing follows the header's line in the ADIF file";
                    part->report.failure.file = m_inputPath;
                    endPart(*part, Ending::MinimalImport);
                }
                return reports();
            }
            // The file is a log: only now are the output folders touched, in a fixed order.
            m_stop.throwIfRequested();
            for (const auto& part : m_parts) {
                if (part->writing) {
                    prepareFolder(*part);
                }
            }
            if (anyWriting()) {
                reader.seek(*behindHeader);
                readRecords(reader);
            }
        }
        m_pipeline.finish();
        // Each layout's files are closed (published) and its end shown before the next one's
        // files are: a stop that comes meanwhile finds the next one as its own run would.
        for (const auto& part : m_parts) {
            if (part->writing) {
                m_stop.throwIfRequested();
                closeFiles(*part);
            }
        }
    } catch (const FileFailure& failure) {
        failReading(failure);
    } catch (const StopRequested& stop) {
        for (const auto& part : m_parts) {
            if (part->writing) {
                interrupt(*part, stop.signal);
            }
        }
    } catch (const NothingToWrite&) {
        // Every layout has ended already.
    }
    for (const auto& part : m_parts) {
        if (part->writing) {
            endPart(*part, Ending::Completed);
        }
    }
    return reports();
}

LayoutReports ConversionRun::reports() const {
    LayoutReports reports;
    for (const auto& part : m_parts) {
        if (part->shown) {
            reports.emplace_back(part->target.layout, part->report);
        }
    }
    return reports;
}

void ConversionRun::prepareFolder(Part& part) {
    try {
        PreparedFolder prepared = part.target.prepare();
        part.lock = std::move(prepared.lock);
        part.folderPrepared = true;
        // The folder's manifest names the files of this export once they are whole; until
        // then the folder has none (in place: the old one went with the old files) or the old
        // one (staged).
        part.buckets.writeManifest(part.target.layout);
        if (prepared.freeOldFiles) {
            try {
                part.freeing = std::thread(prepared.freeOldFiles);
                // The lines go into the space that is free already; beyond it, once that of
                // the old files is back, as when they were freed first.
                part.buckets.waitBeyond(m_fileSystem.availableBytes(part.report.outputFolder),
                                        [&part] { part.freeing.join(); });
            } catch (const std::system_error&) {
                // No thread to spare: freed at once.
                prepared.freeOldFiles();
            }
        }
    } catch (const FileFailure& failure) {
        failPart(part, failure);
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
        for (const auto& part : m_parts) {
            part->report.unfinishedFrom = *from;
            part->report.unfinishedBytes = m_input->size() - std::min(*from, m_input->size());
        }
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

// The converted records of a batch, in input order, for each layout still writing: each record
// error is shown (the counter brought up to date first) or, for a layout whose turn has not
// come, kept; each line appended to its bucket file, and each record counted. One call a batch
// and layout: the path of a record without error makes no call of its own.
void ConversionRun::writeRecords(std::span<const ConvertedRecord> records) {
    m_stop.throwIfRequested();
    const bool keepErrors =
        std::any_of(m_parts.begin() + static_cast<std::ptrdiff_t>(m_front) + 1, m_parts.end(),
                    [](const auto& part) { return part->writing; });
    if (keepErrors) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].recordError != 0) {
                m_deferred.add({records[i].recordError,
                                m_recordsEmitted + 1 + static_cast<std::int64_t>(i),
                                records[i].call});
            }
        }
    }
    for (const auto& part : m_parts) {
        if (part->writing) {
            writePart(*part, records);
        }
    }
    m_recordsEmitted += static_cast<std::int64_t>(records.size());
    if (!anyWriting()) {
        throw NothingToWrite{};
    }
}

void ConversionRun::writePart(Part& part, std::span<const ConvertedRecord> records) {
    const bool front = isFront(part);
    if (front && !part.turnBegun) {
        // The layout before it ended early: this one shows from now on.
        beginTurn(part);
    }
    std::int64_t recordNumber = part.NrImport;
    try {
        for (const ConvertedRecord& record : records) {
            recordNumber = part.NrImport + 1;
            if (record.recordError != 0) {
                recordError(part, record, recordNumber);
            }
            const char bucket = part.second ? record.secondBucket : record.bucket;
            try {
                part.buckets.append(bucket, part.second ? record.secondLine : record.line,
                                    recordNumber, record.readableEnd);
            } catch (const FileFailure&) {
                if (!namesBucketFile(bucket)) {
                    part.report.failure.recordNumber = recordNumber;
                    part.report.failure.call = record.call;
                    part.report.failure.bucket = bucket;
                }
                throw;
            }
            ++part.NrImport;
            if (front) {
                part.counter.recordWritten();
            }
        }
    } catch (const FileFailure& failure) {
        part.failedAt = recordNumber;
        failPart(part, failure);
        return;
    }
    part.confirmErrors();
}

void ConversionRun::recordError(Part& part, const ConvertedRecord& record,
                                std::int64_t recordNumber) {
    if (!isFront(part)) {
        part.unconfirmedErrors.emplace_back(recordNumber, record.recordError);
        return;
    }
    part.buckets.flush();
    part.unconfirmedErrors.emplace_back(recordNumber, record.recordError);
    part.counter.show();
    m_frontEnd.showRecordError({record.recordError, recordNumber, record.call});
}

void ConversionRun::failReading(const FileFailure& failure) {
    if (failure.firstLostRecord() == 0) {
        // The records read before a failure are written before it is reported.
        try {
            m_pipeline.finish();
        } catch (const FileFailure&) {
            // A layout whose record cannot be written ended there.
        } catch (const StopRequested&) {
            // The records read are not all written: the failure stands.
        } catch (const NothingToWrite&) {
        }
    }
    for (const auto& part : m_parts) {
        if (part->writing) {
            failPart(*part, failure);
        }
    }
}

void ConversionRun::failPart(Part& part, const FileFailure& failure) {
    // A failure that names no file is one of reading the input, or the record's bucket
    // character.
    describe(part.report.failure, failure,
             part.report.failure.recordNumber == 0 ? m_inputPath : std::filesystem::path());
    if (failure.firstLostRecord() == 0) {
        // A failure that lost no written line (a read, a bucket file not made): the lines
        // before it are written before it is reported. After a failed write, nothing more is.
        try {
            part.buckets.flush();
        } catch (const FileFailure&) {
            // The files were cut back to the records they hold in full, counted below.
        }
    }
    endPart(part, Ending::ImportError);
}

// The lines still buffered are dropped, not written: the run stops as soon as it can, with the
// records of the rounds already on disk.
void ConversionRun::interrupt(Part& part, int signal) {
    part.report.stopSignal = signal;
    part.report.failure.kind = FailureKind::Interrupted;
    part.report.failure.what = "the run was interrupted by " + signalName(signal);
    part.report.failure.file = part.report.outputFolder;
    endPart(part, Ending::Interrupted);
}

void ConversionRun::closeFiles(Part& part) {
    try {
        part.buckets.close();
        if (part.report.atomic && m_headerFound) {
            part.buckets.publish();
            part.published = true;
        }
    } catch (const FileFailure& failure) {
        failPart(part, failure);
        return;
    }
    endPart(part, Ending::Completed);
}

void ConversionRun::endPart(Part& part, Ending ending) {
    part.writing = false;
    part.ending = ending;
    if (!anyWriting()) {
        // The log is let go before any box: a box left open holds no logger's save back.
        m_input.reset();
    }
    part.buckets.abandon();
    part.lock.reset();
    ExportReport& report = part.report;
    report.previousExportKept = !part.folderPrepared || (report.atomic && !part.published);
    report.bucketFiles = part.buckets.filesWithLines();
    if (report.previousExportKept) {
        // No record of this run is published: none counts as rejected either.
        report.recordErrors.clear();
    } else {
        part.confirmErrors();
    }
    part.unconfirmedErrors.clear();
    report.recordsWritten =
        ending == Ending::Completed ? part.NrImport : part.buckets.recordsOnDisk();
    switch (ending) {
    case Ending::Completed:
        report.outcome = m_headerFound ? ExportOutcome::Completed : ExportOutcome::NoHeader;
        if (!m_headerFound) {
            report.failure.kind = FailureKind::NoHeader;
            report.failure.what = "no <EOH> header in the ADIF file";
            report.failure.file = m_inputPath;
        }
        break;
    case Ending::ImportError:
        report.outcome = ExportOutcome::ImportError;
        break;
    case Ending::MinimalImport:
        report.outcome = ExportOutcome::MinimalImport;
        break;
    case Ending::Interrupted:
        report.outcome = ExportOutcome::Interrupted;
        break;
    }
    showEndings();
}

bool ConversionRun::isFront(const Part& part) const {
    return m_front < m_parts.size() && m_parts[m_front].get() == &part;
}

bool ConversionRun::anyWriting() const {
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const auto& part) { return part->writing; });
}

void ConversionRun::showEndings() {
    while (m_front < m_parts.size() && !m_parts[m_front]->writing) {
        showEnding(*m_parts[m_front]);
        ++m_front;
    }
}

void ConversionRun::beginTurn(Part& part) {
    part.turnBegun = true;
    if (m_hooks.starting) {
        m_hooks.starting(part.target.layout);
    }
    part.captionBefore = m_frontEnd.counterCaption();
    m_deferred.replay(part.lastRecordMet(), [&](const RecordErrorReport& error) {
        part.counter.catchUp(error.recordNumber - 1);
        part.counter.show();
        m_frontEnd.showRecordError(error);
    });
    part.counter.catchUp(part.NrImport);
}

void ConversionRun::showEnding(Part& part) {
    if (!part.turnBegun) {
        // A stop that came before this layout's turn and left its folder as it was: its own
        // run would not have begun.
        if (part.ending == Ending::Interrupted && part.report.previousExportKept) {
            return;
        }
        beginTurn(part);
    }
    part.shown = true;
    switch (part.ending) {
    case Ending::Completed:
        part.counter.show();
        m_frontEnd.showEndMessage(kEndMessage);
        if (!m_headerFound) {
            m_frontEnd.showMessage(kNoHeaderMessage, MB_OK, std::nullopt);
        }
        break;
    case Ending::ImportError:
        showRecordsOnDisk(part);
        m_frontEnd.showMessage(part.report.atomic ? std::string(kUnpublishedErrorMessage)
                                                  : importErrorText(m_frontEnd),
                               MB_OK | MB_ICONERROR, kRunTitle);
        break;
    case Ending::MinimalImport:
        m_frontEnd.showMessage(kMinimalImportMessage, MB_OK | MB_ICONERROR, kRunTitle);
        break;
    case Ending::Interrupted:
        showRecordsOnDisk(part);
        break;
    }
    if (m_hooks.ended) {
        m_hooks.ended(part.target.layout, part.report);
    }
}

// The counter once the files are closed: the records whose lines are on disk. When buffered
// lines did not reach their files, the run ends with the count and the caption as they stood
// after the last record whose line is on disk.
void ConversionRun::showRecordsOnDisk(Part& part) {
    const std::int64_t onDisk = part.report.recordsWritten;
    if (onDisk == part.NrImport) {
        part.counter.show();
        return;
    }
    const std::string caption = onDisk == 0 ? part.captionBefore : countText(onDisk);
    if (caption != m_frontEnd.counterCaption()) {
        m_frontEnd.setCounterCaption(caption);
        m_frontEnd.repaintCounter();
    }
}

} // namespace adif2trovak

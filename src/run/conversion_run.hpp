#pragma once

// The conversion run of one export: reads the ADIF file, finds the header's end and every
// record, converts each record and writes its line into its bucket file, keeps the counter
// caption, and reports how the run ended.

#include "io/platform/file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "output/bucket_files.hpp"
#include "output/log_line.hpp"
#include "record/qso_record.hpp"
#include "run/export_report.hpp"
#include "run/front_end.hpp"
#include "run/record_pipeline.hpp"
#include "run/run_counter.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace adif2trovak {

class LineReader;
class RecordSplitter;

/// The count text of a number of records: one blank, then the decimal digits (" 10").
std::string countText(std::int64_t count);

/// An output folder made ready for a run's bucket files: its export lock, held until the run
/// has closed them, and, when not empty, the freeing of the space of the old files it deleted.
struct PreparedFolder {
    std::unique_ptr<FolderLock> lock;
    std::function<void()> freeOldFiles;
};

/// Prepares the output folder of a run (locks it, and empties it or clears what a killed
/// export left); throws FileFailure, having deleted nothing, when it cannot.
using FolderPreparation = std::function<PreparedFolder()>;

/// One conversion run (letturaADIF) into one output folder. The QSO record must hold the field
/// catalogue (ModuliLettura) before the run is made; the run uses it until it ends. Every
/// outcome is shown through the front end: the end message, the missing header, a header on
/// the last line, or the failure of a read or write. After a failure the bucket files hold
/// exactly the lines of records 1 to N in order, and the counter and the report say N; the
/// report's record-error tally and bucket-file count are those of the files on disk too.
/// With staged bucket files (an atomic export) the files take their places only when the whole
/// log has been read after a header; any other end leaves the folder as it was, and N is 0.
class ConversionRun {
public:
    /// `repaintClock` paces the counter's repaints (empty: the steady clock). `stop` is looked
    /// at before each block read, once in every 64 KB of lines, between batches of records and
    /// before the last writes: once it asks, the run stops with the records whose lines are on
    /// disk, shows no message box (whoever stopped it is not waiting for one) and reports
    /// Interrupted.
    ConversionRun(FileSystem& fileSystem, FrontEnd& frontEnd, std::filesystem::path outputFolder,
                  QsoRecord& record, Layout layout, RepaintClock repaintClock = {},
                  StopToken stop = {},
                  BucketFiles::Staging staging = BucketFiles::Staging::InPlace);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    /// Runs once over the ADIF file `input`, open from its start, read in blocks of
    /// `readBlockBytes`; `inputPath` is its path, which a failure of its reading names.
    /// The output folder is prepared by `prepare` only once the header's end has been found and
    /// a line follows the header's line: a file that is no log (no "<EOH>", or nothing behind
    /// the header's line) leaves the folder as it was. The old files' space (`freeOldFiles` of
    /// the preparation) is freed on a thread of its own while the first records are read, and
    /// that ends before the bucket files are written beyond the space that was free without
    /// it. The folder's export lock is released as soon as the bucket files are closed, before
    /// any closing message box, so that a box left open holds no other export back.
    ExportReport run(std::unique_ptr<InputFile> input, const std::filesystem::path& inputPath,
                     std::size_t readBlockBytes, const FolderPreparation& prepare);

private:
    // The steps of a run.
    void prepareFolder(const FolderPreparation& prepare);
    void readRecords(LineReader& reader);
    // Hands the splitter's complete records to the pipeline.
    void addRecords(RecordSplitter& splitter, const LineReader& reader);
    void writeRecords(std::span<const ConvertedRecord> records);
    void showRecordError(const ConvertedRecord& record, std::int64_t recordNumber);
    ExportReport interrupted(int signal);
    void showRecordsOnDisk();
    // Closes the files and lets the lock go; fills the report's counts from the files on disk.
    void release();
    // Ends the run with a failure of a file operation: "QSONr: ... - Error on import".
    ExportReport failOnImport(const FileFailure& failure);
    ExportReport fail(ExportOutcome outcome, std::string_view text);
    ExportReport end();

    FileSystem& m_fileSystem;
    FrontEnd& m_frontEnd;
    ExportReport m_report;
    // Records written in this run. Record numbers and counts have 64 bits on every machine:
    // a log of minimal records passes 2^31 of them in some 30 GB.
    std::int64_t NrImport = 0;
    std::string m_captionBefore; // the counter caption before the run's first record
    StopToken m_stop;
    std::unique_ptr<FolderLock> m_lock; // the output folder's, while the files are written
    // The last record whose error was shown, and its code. Each error box writes the lines
    // before it, so only this one can stand in a round that a failure cut back.
    std::int64_t m_lastErrorRecord = 0;
    int m_lastErrorCode = 0;
    RunCounter m_counter; // the counter label, shown at tenth records and before boxes
    Layout m_layout;
    BucketFiles m_buckets;
    std::filesystem::path m_inputPath;
    std::unique_ptr<InputFile> m_input;
    bool m_headerFound = false;
    bool m_folderPrepared = false; // the old bucket files were deleted (or staged files begun)
    bool m_published = false;      // the staged files of an atomic export took their places
    RecordPipeline<> m_pipeline;   // hands the converted records to writeRecords in input order
    std::thread m_freeing;         // frees the old files' space; joined before it is needed
};

} // namespace adif2trovak

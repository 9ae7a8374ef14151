#pragma once

// The conversion run of one export: reads the ADIF file, finds the header's end and every
// record, converts each record and writes its line into its bucket file, keeps the counter
// caption, and reports how the run ended.

#include "io/platform/file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "output/bucket_files.hpp"
#include "output/log_line.hpp"
#include "record/qso_record.hpp"
#include "run/deferred_record_errors.hpp"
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
#include <utility>
#include <vector>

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

/// One layout of a run: its output folder, and how that is made ready for the bucket files.
struct RunTarget {
    Layout layout = Layout::Log1;
    std::filesystem::path outputFolder;
    FolderPreparation prepare;
};

/// The exports of one log, each with its layout, in the order they show.
using LayoutReports = std::vector<std::pair<Layout, ExportReport>>;

/// What a front end does around each layout of a run of several: `starting` before the
/// layout's first message, `ended` once it has shown its last, with its final report. Either
/// may be empty.
struct LayoutHooks {
    std::function<void(Layout)> starting;
    std::function<void(Layout, const ExportReport&)> ended;
};

/// One conversion run (letturaADIF) into the output folders of one or more layouts: the log is
/// read, and each record extracted and normalised, once; each layout gets its own line and
/// bucket files. The QSO record must hold the field catalogue (ModuliLettura) before the run is
/// made; the run uses it until it ends. Every outcome is shown through the front end: the end
/// message, the missing header, a header on the last line, or the failure of a read or write.
/// After a failure the bucket files of a layout hold exactly the lines of records 1 to N in
/// order, and the counter and that layout's report say N; the report's record-error tally and
/// bucket-file count are those of the files on disk too. With staged bucket files (an atomic
/// export) a layout's files take their places only when the whole log has been read after a
/// header; any other end leaves its folder as it was, and its N is 0.
///
/// The layouts show what they would show run one after the other: the first one's record errors,
/// counter and closing message, then the second one's (its record errors kept meanwhile, see
/// DeferredRecordErrors), each framed by the hooks. A layout whose own files fail ends there
/// and the others go on. The folders are prepared in the order of the targets, each before any
/// record is written, and their locks are held while their files are written.
class ConversionRun {
public:
    /// `repaintClock` paces the counter's repaints (empty: the steady clock). `stop` is looked
    /// at before each block read, once in every 64 KB of lines, between batches of records and
    /// before the last writes: once it asks, the run stops with the records whose lines are on
    /// disk, shows no message box (whoever stopped it is not waiting for one) and reports
    /// Interrupted; a layout after the first that it left with its previous export as it was
    /// counts as not run, and neither shows nor reports anything. `deferredErrorBytes` is the
    /// memory of the record errors that wait for their layout's turn.
    ConversionRun(FileSystem& fileSystem, FrontEnd& frontEnd, QsoRecord& record,
                  std::vector<RunTarget> targets, RepaintClock repaintClock = {},
                  StopToken stop = {}, BucketFiles::Staging staging = BucketFiles::Staging::InPlace,
                  LayoutHooks hooks = {},
                  std::size_t deferredErrorBytes = DeferredRecordErrors::kMemoryBytes);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    /// Runs once over the ADIF file `input`, open from its start, read in blocks of
    /// `readBlockBytes`; `inputPath` is its path, which a failure of its reading names.
    /// The output folders are prepared only once the header's end has been found and a line
    /// follows the header's line: a file that is no log (no "<EOH>", or nothing behind the
    /// header's line) leaves them as they were. The old files' space (`freeOldFiles` of a
    /// preparation) is freed on a thread of its own while the first records are read, and
    /// that ends before the bucket files are written beyond the space that was free without
    /// it. A folder's export lock is released as soon as its bucket files are closed, before
    /// any closing message box, so that a box left open holds no other export back. Returns
    /// the report of each layout that ran, in order.
    LayoutReports run(std::unique_ptr<InputFile> input, const std::filesystem::path& inputPath,
                      std::size_t readBlockBytes);

private:
    struct Part; // one layout's export
    enum class Ending { Completed, ImportError, MinimalImport, Interrupted };
    // Thrown out of the pipeline once no layout is left to write.
    struct NothingToWrite {};

    // The steps of a run.
    void prepareFolder(Part& part);
    void readRecords(LineReader& reader);
    // Hands the splitter's complete records to the pipeline.
    void addRecords(RecordSplitter& splitter, const LineReader& reader);
    void writeRecords(std::span<const ConvertedRecord> records);
    void writePart(Part& part, std::span<const ConvertedRecord> records);
    void recordError(Part& part, const ConvertedRecord& record, std::int64_t recordNumber);
    // Ends every layout still writing at a failure of the reading.
    void failReading(const FileFailure& failure);
    // Ends a layout at a failure of its own files (or of the reading).
    void failPart(Part& part, const FileFailure& failure);
    void interrupt(Part& part, int signal);
    void closeFiles(Part& part);
    // Ends a layout: its files closed, its lock let go, its report's counts from the files on
    // disk. It shows its end at its turn.
    void endPart(Part& part, Ending ending);
    // Shows the ends of the layouts whose turn it is, each then handing its turn on.
    void showEndings();
    void showEnding(Part& part);
    // The layout's turn begins: the record errors it met meanwhile are shown.
    void beginTurn(Part& part);
    void showRecordsOnDisk(Part& part);
    bool isFront(const Part& part) const;
    bool anyWriting() const;
    // The reports of the layouts that showed their ends, in order.
    LayoutReports reports() const;

    FileSystem& m_fileSystem;
    FrontEnd& m_frontEnd;
    StopToken m_stop;
    LayoutHooks m_hooks;
    std::vector<std::unique_ptr<Part>> m_parts; // in the order of the targets
    std::size_t m_front = 0;                    // the layout whose turn it is to show
    DeferredRecordErrors m_deferred;            // the record errors that wait for their turn
    std::int64_t m_recordsEmitted = 0;          // by the pipeline so far
    std::filesystem::path m_inputPath;
    std::unique_ptr<InputFile> m_input;
    bool m_headerFound = false;
    // Last: it ends its second thread before the rest goes.
    RecordPipeline<> m_pipeline; // hands the converted records to writeRecords in input order
};

} // namespace adif2trovak

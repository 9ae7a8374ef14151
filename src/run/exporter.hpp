#pragma once

// The export command and the conversion run: checks the ADIF file, reads it up to its header's
// end, prepares the output folder, and writes every record as one web-log line into its bucket
// file.

#include "io/line_reader.hpp"
#include "io/platform/file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "output/log_line.hpp"
#include "record/qso_record.hpp"
#include "run/conversion_run.hpp"
#include "run/front_end.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace adif2trovak {

/// The folder of a layout's bucket files under the app folder: www/log1 or www/log2.
std::filesystem::path outputFolder(const std::filesystem::path& appFolder, Layout layout);

/// The path that the typed file name gives below the app folder: "\" and "/" separate folders;
/// bytes above 127 are read in the system's code page (systemTextToUtf8). When that path does not
/// exist, each component is looked up ignoring ASCII letter case (the window upper-cases what is
/// typed), in time linear in the name's length.
std::filesystem::path resolveInputPath(const std::filesystem::path& appFolder,
                                       std::string_view NomeFile);

/// FileExists: the file at `filename` open for reading, exactly when it is a regular file that
/// opens; nullptr otherwise (errno holds the reason). The export reads the file it checked: it
/// is opened once.
std::unique_ptr<InputFile> FileExists(FileSystem& fileSystem,
                                      const std::filesystem::path& filename);

/// controllo_path1 ("check path 1"): creates www and www/log1 below the app folder when missing
/// (an existing folder stays; a missing app folder is made too, with the folders above it, each
/// with the mode that the umask leaves), takes the folder's export lock, clears what a killed
/// export left (BucketFiles::recover) and deletes the ".txt" files in it, its manifest
/// (kManifestName) first: the export's own manifest comes only once its files are whole, so that
/// a folder left by an export that failed or was stopped has none, and readers are told the log
/// is incomplete. Returns the lock, to be held until the export's files are closed. Throws
/// FileFailure, having deleted nothing, when another export holds the folder or it cannot be
/// locked (it could not be made); throws too when a ".txt" file cannot be deleted. With
/// `freeSpace`, the space of the deleted files may stay taken until the function left there is
/// called. Once `stop` asks, the deletion stops at its next file and, when that puts every file
/// back, throws StopRequested.
std::unique_ptr<FolderLock> controllo_path1(FileSystem& fileSystem,
                                            const std::filesystem::path& appFolder,
                                            std::function<void()>* freeSpace = nullptr,
                                            StopToken stop = {});
/// controllo_path2: the same for www/log2.
std::unique_ptr<FolderLock> controllo_path2(FileSystem& fileSystem,
                                            const std::filesystem::path& appFolder,
                                            std::function<void()>* freeSpace = nullptr,
                                            StopToken stop = {});

/// The preparation of an atomic export: creates www and the layout's folder when missing, takes
/// the folder's export lock and clears what a killed export left (BucketFiles::recover), as
/// controllo_path1 and controllo_path2 do before they delete. The old bucket files stay.
/// Throws FileFailure as controllo_path1 does.
std::unique_ptr<FolderLock>
prepareAtomicExport(FileSystem& fileSystem, const std::filesystem::path& appFolder, Layout layout);

/// How an export puts its bucket files in place.
enum class Publishing {
    InPlace, // the old ".txt" files are deleted first, then the new ones written line by line
    Atomic,  // the new files are written under other names and replace the old ones only once
             // the whole log has been read: a reader of the folder sees the old export or the
             // new one, whole, at every moment
};

/// The object behind the window that runs exports: it holds the window-level state of an
/// export (NomeFile, CallDXC, the QSO record) between clicks.
class Exporter {
public:
    /// `readBlockBytes` is the size of the blocks in which the input is read; `repaintClock`
    /// paces the counter's repaints (empty: the steady clock).
    Exporter(std::filesystem::path appFolder, FrontEnd& frontEnd,
             FileSystem& fileSystem = realFileSystem(),
             std::size_t readBlockBytes = LineReader::kBlockBytes, RepaintClock repaintClock = {});

    /// The click of an export button: Command1 (Layout::Log1) or Command3 (Layout::Log2).
    /// Every outcome is shown through the front end; the report tells it to the caller too.
    /// The output folder is prepared only once the file is known to be a log: one without
    /// "<EOH>", or with nothing behind its header's line, leaves every old bucket file as it
    /// was. While the file is read and the folder prepared and written, a stop that `stop` asks
    /// (a signal that the front end's StopSignals caught) ends the run at its next safe point,
    /// and it reports Interrupted and the signal, with no message box: the caller then does what
    /// the signal asked. The export installs no signal handler itself.
    ExportReport exportCommand(Layout layout, StopToken stop = {});
    /// The same export of the ADIF file at `adifFile`, an ordinary path taken as it is (for
    /// front ends that are given a path, not a typed name): "ADIF FILE NAME ERROR" when it
    /// cannot be opened, else the run, into the layout's folder under the app folder.
    ExportReport exportFile(const std::filesystem::path& adifFile, Layout layout,
                            Publishing publishing = Publishing::InPlace, StopToken stop = {});
    /// The export of the ADIF file at `adifFile` in each of `layouts` (one or two, the folders
    /// are prepared in that order), from one reading of the file: each record is extracted and
    /// normalised once and written in every layout. Each layout shows what its export of its
    /// own shows, the first layout's messages first, framed by `hooks` (see ConversionRun); a
    /// file that cannot be opened is told once and gives every layout its report. A file that
    /// lies in a layout's output folder is refused for that layout and those after it, as
    /// their own exports would be, after the run of those before it. Returns the report of each
    /// layout that ran, in order.
    LayoutReports exportFile(const std::filesystem::path& adifFile, std::span<const Layout> layouts,
                             Publishing publishing, StopToken stop, const LayoutHooks& hooks,
                             std::size_t deferredErrorBytes = DeferredRecordErrors::kMemoryBytes);

    const std::string& nomeFile() const { return NomeFile; }
    Layout callDxc() const { return CallDXC; }

private:
    LayoutReports exportPath(const std::filesystem::path& path, std::span<const Layout> layouts,
                             Publishing publishing, StopToken stop, const LayoutHooks& hooks,
                             std::size_t deferredErrorBytes);
    // "ADIF FILE NAME ERROR", once, for every layout of `layouts`.
    LayoutReports fileNameError(FailureCause cause, std::span<const Layout> layouts,
                                const LayoutHooks& hooks);
    LayoutReports letturaADIF(std::unique_ptr<InputFile> input, const std::filesystem::path& path,
                              std::span<const Layout> layouts, StopToken stop,
                              Publishing publishing, const LayoutHooks& hooks,
                              std::size_t deferredErrorBytes);

    std::filesystem::path m_appFolder;
    FrontEnd& m_frontEnd;
    FileSystem& m_fileSystem;
    std::size_t m_readBlockBytes;
    RepaintClock m_repaintClock;
    std::string NomeFile;          // ADIF file name as typed
    Layout CallDXC = Layout::Log1; // layout of the run: LOG1 or LOG2
    QsoRecord m_record;            // the QSO record, kept between records and runs
};

} // namespace adif2trovak

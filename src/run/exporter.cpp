#include "run/exporter.hpp"

#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"
#include "output/manifest.hpp"
#include "output/old_files.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace adif2trovak {

std::filesystem::path outputFolder(const std::filesystem::path& appFolder, Layout layout) {
    return appFolder / "www" / (layout == Layout::Log1 ? "log1" : "log2");
}

std::filesystem::path resolveInputPath(const std::filesystem::path& appFolder,
                                       std::string_view NomeFile) {
    std::string name = systemTextToUtf8(NomeFile);
    std::replace(name.begin(), name.end(), '\\', '/');
    // Plain concatenation, as the name was typed: a leading separator stays below the folder.
    // The name is joined as UTF-8 text, which becomes a path without loss on every system.
    std::filesystem::path exact = utf8Path(pathUtf8(appFolder) + "/" + name);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error)) || name.empty()) {
        return exact;
    }
    // The window upper-cases what is typed: find each component ignoring ASCII letter case.
    return findIgnoringCase(appFolder, name);
}

std::unique_ptr<InputFile> FileExists(FileSystem& fileSystem,
                                      const std::filesystem::path& filename) {
    return fileSystem.openRead(filename);
}

namespace {
// How a folder came to stand, or not.
enum class Made { Now, Already, Not };

// Makes `folder` and each missing folder above it, each in the folder above it as the file
// system reaches it (through its link checks). Not (errno telling why) when one cannot be
// made; a folder is tried again only once the folder above it, missing before, has been made.
Made makeFolderWithParents(FileSystem& fileSystem, const std::filesystem::path& folder) {
    errno = 0;
    if (fileSystem.createFolder(folder)) {
        return Made::Now;
    }
    if (errno == EEXIST) {
        return Made::Already;
    }
    const int reason = errno;
    const auto parent = folder.parent_path();
    if (reason != ENOENT || parent == folder || parent.empty()) {
        return Made::Not;
    }
    switch (makeFolderWithParents(fileSystem, parent)) {
    case Made::Now:
        break;
    case Made::Already:
        errno = reason; // the folder above was there: this one's own failure stands
        return Made::Not;
    case Made::Not:
        return Made::Not;
    }
    errno = 0;
    if (fileSystem.createFolder(folder)) {
        return Made::Now;
    }
    return errno == EEXIST ? Made::Already : Made::Not;
}

// Makes the output folder of `layout` where it is missing (the app folder too, with the
// folders above it, where --dir names one not made yet) and takes its export lock.
std::unique_ptr<FolderLock>
lockOutputFolder(FileSystem& fileSystem, const std::filesystem::path& appFolder, Layout layout) {
    // An existing folder stays. A folder that cannot be made shows when it cannot be locked,
    // with the reason its making gave (a read-only or full device), not that it is missing.
    const auto folder = outputFolder(appFolder, layout);
    // A link that another user may have made could lead the export into any folder, to delete
    // and write there: it is refused before anything is touched.
    if (const auto link = fileSystem.foreignLinkOnTheWay(folder)) {
        throw FileFailure("refusing to follow a link of user " + link->owner +
                              " (not yours, not root's, nor the sole writer's of its folder) on "
                              "the way to the output folder",
                          link->link, 0);
    }
    std::optional<FileError> notMade;
    if (makeFolderWithParents(fileSystem, appFolder / "www") == Made::Not) {
        notMade = FileError{appFolder / "www", errno};
    }
    errno = 0;
    if (!fileSystem.createFolder(folder) && errno != EEXIST && !notMade) {
        notMade = FileError{folder, errno};
    }
    errno = 0;
    auto lock = fileSystem.lockFolder(folder);
    if (!lock) {
        if (errno == EWOULDBLOCK) {
            throw FileFailure("another export is running in the output folder", folder, 0);
        }
        if (notMade && notMade->errorNumber != 0) {
            throw FileFailure("cannot create the output folder", notMade->file,
                              notMade->errorNumber);
        }
        throw FileFailure("cannot lock the output folder", folder, errno);
    }
    // Whatever a killed export of either kind left is cleared (a publish cut short undone)
    // before this one touches the folder.
    BucketFiles::recover(fileSystem, folder);
    return lock;
}

std::unique_ptr<FolderLock> prepareOutputFolder(FileSystem& fileSystem,
                                                const std::filesystem::path& appFolder,
                                                Layout layout, std::function<void()>* freeSpace,
                                                StopToken stop) {
    auto lock = lockOutputFolder(fileSystem, appFolder, layout);
    const auto folder = outputFolder(appFolder, layout);
    // The old manifest goes before the first old file: a reader never finds it naming a bucket
    // file that is gone. It is kept under a second name, which comes back should every old file
    // stay, and which the next export's recovery clears should this one be killed.
    const auto manifest = folder / utf8Path(kManifestName);
    const auto keptManifest =
        folder / utf8Path(std::string(kManifestName).append(BucketFiles::kKeptSuffix));
    const auto notKept = fileSystem.renameFile(manifest, keptManifest);
    const bool manifestKept = !notKept;
    if (notKept && notKept.value() != ENOENT) {
        throw FileFailure("cannot remove the old manifest", manifest, notKept.value());
    }
    // A run never adds its lines to old ones: a bucket file that stays fails the export.
    DeletedFiles deleted = deleteTxtFilesFreeingLater(fileSystem, folder, stop.flag());
    if (manifestKept) {
        if (deleted.failure) {
            (void)fileSystem.renameFile(keptManifest, manifest);
        } else {
            (void)fileSystem.removeName(keptManifest);
        }
    }
    if (freeSpace != nullptr) {
        *freeSpace = std::move(deleted.freeSpace);
    } else if (deleted.freeSpace) {
        deleted.freeSpace();
    }
    if (const auto& failed = deleted.failure) {
        // A deletion that a stop signal cut short put every file back: the old export stands.
        stop.throwIfRequested();
        throw FileFailure("cannot delete the old bucket file", failed->file, failed->errorNumber);
    }
    return lock;
}
} // namespace

std::unique_ptr<FolderLock> controllo_path1(FileSystem& fileSystem,
                                            const std::filesystem::path& appFolder,
                                            std::function<void()>* freeSpace, StopToken stop) {
    return prepareOutputFolder(fileSystem, appFolder, Layout::Log1, freeSpace, stop);
}

std::unique_ptr<FolderLock> controllo_path2(FileSystem& fileSystem,
                                            const std::filesystem::path& appFolder,
                                            std::function<void()>* freeSpace, StopToken stop) {
    return prepareOutputFolder(fileSystem, appFolder, Layout::Log2, freeSpace, stop);
}

std::unique_ptr<FolderLock>
prepareAtomicExport(FileSystem& fileSystem, const std::filesystem::path& appFolder, Layout layout) {
    return lockOutputFolder(fileSystem, appFolder, layout);
}

Exporter::Exporter(std::filesystem::path appFolder, FrontEnd& frontEnd, FileSystem& fileSystem,
                   std::size_t readBlockBytes, RepaintClock repaintClock)
    : m_appFolder(std::move(appFolder)), m_frontEnd(frontEnd), m_fileSystem(fileSystem),
      m_readBlockBytes(std::max<std::size_t>(readBlockBytes, 1)),
      m_repaintClock(std::move(repaintClock)) {}

ExportReport Exporter::exportCommand(Layout layout, StopToken stop) {
    NomeFile = m_frontEnd.fileNameText();
    const bool nameUsable = NomeFile.find('\0') == std::string::npos;
    return exportPath(nameUsable ? resolveInputPath(m_appFolder, NomeFile) : m_appFolder,
                      std::span(&layout, 1), Publishing::InPlace, stop, {},
                      DeferredRecordErrors::kMemoryBytes)
        .front()
        .second;
}

ExportReport Exporter::exportFile(const std::filesystem::path& adifFile, Layout layout,
                                  Publishing publishing, StopToken stop) {
    return exportFile(adifFile, std::span(&layout, 1), publishing, stop, {}).front().second;
}

LayoutReports Exporter::exportFile(const std::filesystem::path& adifFile,
                                   std::span<const Layout> layouts, Publishing publishing,
                                   StopToken stop, const LayoutHooks& hooks,
                                   std::size_t deferredErrorBytes) {
    NomeFile = adifFile.string();
    return exportPath(adifFile, layouts, publishing, stop, hooks, deferredErrorBytes);
}

LayoutReports Exporter::exportPath(const std::filesystem::path& path,
                                   std::span<const Layout> layouts, Publishing publishing,
                                   StopToken stop, const LayoutHooks& hooks,
                                   std::size_t deferredErrorBytes) {
    // A NUL cannot stand in a path: such a name names no file.
    if (NomeFile.find('\0') != std::string::npos) {
        return fileNameError({FailureKind::InputNotRead, "the file name holds a NUL character"},
                             layouts, hooks);
    }
    errno = 0;
    std::unique_ptr<InputFile> input = FileExists(m_fileSystem, path);
    if (!input) {
        return fileNameError(
            {FailureKind::InputNotOpened, "cannot open the ADIF file", path, errno}, layouts,
            hooks);
    }
    // A file in an output folder itself (reached through a link) would be deleted or written
    // by the export it feeds: the layouts before that one run.
    std::size_t usable = 0;
    while (usable < layouts.size() &&
           !liesInFolder(path, outputFolder(m_appFolder, layouts[usable]))) {
        ++usable;
    }
    LayoutReports reports;
    if (usable > 0) {
        reports = letturaADIF(std::move(input), path, layouts.first(usable), stop, publishing,
                              hooks, deferredErrorBytes);
    }
    input.reset(); // let go before the box
    if (usable < layouts.size()) {
        for (auto& report : fileNameError(
                 {FailureKind::InputNotRead, "the ADIF file lies in the output folder", path},
                 layouts.subspan(usable), hooks)) {
            reports.push_back(std::move(report));
        }
    }
    return reports;
}

LayoutReports Exporter::fileNameError(FailureCause cause, std::span<const Layout> layouts,
                                      const LayoutHooks& hooks) {
    ExportReport report;
    report.failure = std::move(cause);
    LayoutReports reports;
    for (const Layout layout : layouts) {
        if (hooks.starting) {
            hooks.starting(layout);
        }
        // Told once: the other layouts cannot open it either.
        if (reports.empty()) {
            m_frontEnd.showMessage("ADIF FILE NAME ERROR", MB_OK, std::nullopt);
        }
        if (hooks.ended) {
            hooks.ended(layout, report);
        }
        reports.emplace_back(layout, report);
    }
    return reports;
}

LayoutReports Exporter::letturaADIF(std::unique_ptr<InputFile> input,
                                    const std::filesystem::path& path,
                                    std::span<const Layout> layouts, StopToken stop,
                                    Publishing publishing, const LayoutHooks& hooks,
                                    std::size_t deferredErrorBytes) {
    // As after exports of each layout one after the other: the last one's.
    CallDXC = layouts.back();
    ModuliLettura(m_record);
    std::vector<RunTarget> targets;
    for (const Layout layout : layouts) {
        // The output folder is prepared only once the run has found that the file is a log.
        FolderPreparation prepare = [this, layout, publishing, stop] {
            PreparedFolder prepared;
            if (publishing == Publishing::Atomic) {
                // The old files stay until the new ones replace them.
                prepared.lock = prepareAtomicExport(m_fileSystem, m_appFolder, layout);
            } else {
                // The old files' space is freed while the run reads its first records.
                prepared.lock =
                    layout == Layout::Log1
                        ? controllo_path1(m_fileSystem, m_appFolder, &prepared.freeOldFiles, stop)
                        : controllo_path2(m_fileSystem, m_appFolder, &prepared.freeOldFiles, stop);
            }
            return prepared;
        };
        targets.push_back({layout, outputFolder(m_appFolder, layout), std::move(prepare)});
    }
    ConversionRun run(m_fileSystem, m_frontEnd, m_record, std::move(targets), m_repaintClock, stop,
                      publishing == Publishing::Atomic ? BucketFiles::Staging::Staged
                                                       : BucketFiles::Staging::InPlace,
                      hooks, deferredErrorBytes);
    return run.run(std::move(input), path, m_readBlockBytes);
}

} // namespace adif2trovak

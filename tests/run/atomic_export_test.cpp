// Atomic exports: the new bucket files take their places only once the whole log has been
// read, so that the folder holds the previous export or the new one, whole, whatever fails.

#include "faulty_file_system.hpp"
#include "io/platform/stop_signals.hpp"
#include "memory_file_system.hpp"
#include "recording_front_end.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"
#include "sample_logs.hpp"
#include "temp_app_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#ifndef _WIN32
#include <fcntl.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace adif2trovak {
namespace {

using namespace testing_support;
using testing_support::PrintTo;

// Every entry of a folder, whatever its name: name -> its size and a hash of its bytes (of a
// manifest's, its time left out, so that two exports of one log compare equal).
using Folder = std::map<std::string, std::string>;

Folder snapshot(const std::filesystem::path& folder) {
    Folder entries;
    for (const auto& name : fileNames(folder)) {
        std::string bytes = readFile(folder / utf8Path(name));
        if (name == "manifest.json") {
            bytes = withoutUpdateTime(bytes);
        }
        entries[name] =
            std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return entries;
}

// `noCallEvery`: every so many records one without a call, a record error.
std::string logWith(const std::vector<std::string>& calls, int records, int noCallEvery = 0) {
    std::string adif = "<ADIF_VER:5>3.1.4<EOH>\r\n";
    for (int n = 0; n < records; ++n) {
        const bool noCall = noCallEvery != 0 && n % noCallEvery == noCallEvery - 1;
        adif +=
            rec(noCall ? std::string()
                       : calls[static_cast<std::size_t>(n) % calls.size()] + std::to_string(n)) +
            "\r\n";
    }
    return adif;
}

// The old export has the buckets Q, S and D; the new log has Q, S and K: one bucket is
// replaced, one added and one dropped. Enough records for several rounds of writes.
const std::string kOldLog = logWith({"QQ", "SV", "DL"}, 40000);
const std::string kNewLog = logWith({"QQ", "SV", "KK"}, 40000);
// The same with record errors, whose tally a failed export must not report.
const std::string kNewLogWithErrors = logWith({"QQ", "SV", "KK"}, 40000, 1000);

struct AtomicFailureCase {
    const char* name;
    void (*fault)(FaultyFileSystem&);
    const char* input; // nullptr: the new log
    ExportOutcome outcome;
};

// A file system without hard links (the link fails for `reason`) whose `n`th call of `op` fails.
template <int reason, FileOp op, int n> void noLinksAndFail(FaultyFileSystem& fileSystem) {
    fileSystem.failEvery(FileOp::Link, reason);
    fileSystem.failCall(op, n);
}

const AtomicFailureCase kAtomicFailures[] = {
    {"no_header", [](FaultyFileSystem&) {}, "<CALL:5>QQ1AA<EOR>\r\n", ExportOutcome::NoHeader},
    {"zero_bytes", [](FaultyFileSystem&) {}, "", ExportOutcome::NoHeader},
    {"header_on_last_line", [](FaultyFileSystem&) {}, "x\r\n<EOH>", ExportOutcome::MinimalImport},
    {"read_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Read, 3); }, nullptr,
     ExportOutcome::ImportError},
    {"first_write_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Write, 1); }, nullptr,
     ExportOutcome::ImportError},
    {"device_fills", [](FaultyFileSystem& f) { f.fillAfter(1'000'000); }, nullptr,
     ExportOutcome::ImportError},
    {"stop_signal",
     [](FaultyFileSystem& f) { f.beforeCall(FileOp::Read, 3, [] { std::raise(SIGTERM); }); },
     nullptr, ExportOutcome::Interrupted},
    // The old files are kept under second names before any is replaced.
    {"old_file_cannot_be_kept", [](FaultyFileSystem& f) { f.failCall(FileOp::Link, 2); }, nullptr,
     ExportOutcome::ImportError},
    {"first_replacement_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Replace, 1); },
     nullptr, ExportOutcome::ImportError},
    // Two buckets stand new already: both get their old files back (or go, when new).
    {"last_replacement_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Replace, 3); }, nullptr,
     ExportOutcome::ImportError},
    // Every new bucket stands; the manifest, last, cannot take its name: all is put back.
    {"manifest_replacement_fails", [](FaultyFileSystem& f) { f.failCall(FileOp::Replace, 4); },
     nullptr, ExportOutcome::ImportError},
    // Every new bucket stands; the dropped one cannot go: all is put back.
    {"dropped_bucket_cannot_go", [](FaultyFileSystem& f) { f.failCall(FileOp::Remove, 1); },
     nullptr, ExportOutcome::ImportError},
    // A file or the folder that cannot be made durable is no export.
    {"staged_file_cannot_be_synced", [](FaultyFileSystem& f) { f.failCall(FileOp::SyncFile, 2); },
     nullptr, ExportOutcome::ImportError},
    {"folder_cannot_be_synced", [](FaultyFileSystem& f) { f.failCall(FileOp::SyncFolder, 1); },
     nullptr, ExportOutcome::ImportError},
    // No hard links (FAT): each old file moves to its second name right before its bucket is
    // replaced (calls 1 and 3), the old manifest before the new one (call 6), the dropped
    // bucket last (call 8).
    {"no_links_second_replacement_fails", noLinksAndFail<EPERM, FileOp::Replace, 4>, nullptr,
     ExportOutcome::ImportError},
    {"no_links_old_file_cannot_move", noLinksAndFail<EOPNOTSUPP, FileOp::Replace, 3>, nullptr,
     ExportOutcome::ImportError},
    {"no_links_old_manifest_cannot_move", noLinksAndFail<ENOSYS, FileOp::Replace, 6>, nullptr,
     ExportOutcome::ImportError},
    {"no_links_dropped_bucket_cannot_move", noLinksAndFail<ENOSYS, FileOp::Replace, 8>, nullptr,
     ExportOutcome::ImportError},
    {"no_links_folder_cannot_be_synced", noLinksAndFail<EPERM, FileOp::SyncFolder, 1>, nullptr,
     ExportOutcome::ImportError},
};

class AtomicExport : public testing::Test {
protected:
    ExportReport exportLog(const std::string& adif, FileSystem& fileSystem,
                           Publishing publishing = Publishing::Atomic) {
        app.write("log.adi", adif);
        Exporter exporter(app.path(), frontEnd, fileSystem);
        const StopSignals stopSignals;
        return exporter.exportFile(app.path() / "log.adi", Layout::Log2, publishing,
                                   stopSignals.token());
    }
    std::filesystem::path log2() const { return app.path() / "www" / "log2"; }
    // The LOG2 folder that an export in place of `adif` writes into a folder of its own.
    static Folder plainExportOf(const std::string& adif) {
        TempAppFolder plain;
        plain.write("log.adi", adif);
        RecordingFrontEnd plainWindow;
        Exporter plainExporter(plain.path(), plainWindow);
        EXPECT_EQ(plainExporter.exportFile(plain.path() / "log.adi", Layout::Log2).outcome,
                  ExportOutcome::Completed);
        return snapshot(plain.path() / "www" / "log2");
    }

    TempAppFolder app;
    RecordingFrontEnd frontEnd;
};

class AtomicExportFailure : public AtomicExport,
                            public testing::WithParamInterface<AtomicFailureCase> {};

TEST_P(AtomicExportFailure, LeavesThePreviousExportAsItWas) {
    const AtomicFailureCase& c = GetParam();
    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);
    app.write("www/log2/index.html", "the site's own page");
    const Folder before = snapshot(log2());
    ASSERT_EQ(before.size(), 5U); // three buckets, the manifest and the site's page
    frontEnd.boxes.clear();

    FaultyFileSystem fileSystem;
    fileSystem.limitReads(256 * 1024);
    c.fault(fileSystem);
    const ExportReport report =
        exportLog(c.input != nullptr ? std::string(c.input) : kNewLogWithErrors, fileSystem);

    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(report.recordsWritten, 0);
    EXPECT_TRUE(report.previousExportKept);
    EXPECT_EQ(report.bucketFiles, 0);
    EXPECT_EQ(report.recordErrors, decltype(report.recordErrors){});
    EXPECT_EQ(snapshot(log2()), before);
    EXPECT_EQ(fileSystem.openFiles(), 0);
    // Nothing was published: the last box counts no record and says what stands.
    if (c.outcome == ExportOutcome::ImportError) {
        ASSERT_FALSE(frontEnd.boxes.empty());
        EXPECT_EQ(frontEnd.boxes.back(), "box[16|ADIF2TROvak] Error on import, try repeating "
                                         "import: nothing was published, the previous export "
                                         "stands");
    }
}

INSTANTIATE_TEST_SUITE_P(AtomicExport, AtomicExportFailure, testing::ValuesIn(kAtomicFailures),
                         testing_support::rowName);

TEST_F(AtomicExport, ReplacesTheOldExportWithWhatAPlainExportWrites) {
    const Folder plain = plainExportOf(kNewLog);

    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);
    const ExportReport report = exportLog(kNewLog, realFileSystem());

    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(report.recordsWritten, 40000);
    EXPECT_EQ(report.bucketFiles, 3);
    EXPECT_EQ(snapshot(log2()), plain);
    EXPECT_EQ(manifestBroken(log2(), 40000), "");
}

TEST_F(AtomicExport, EachFileIsOnTheDeviceBeforeItsRenameAndTheFolderAfterTheRenames) {
    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);
    FaultyFileSystem fileSystem;
    int filesSyncedBeforeFirstRename = -1;
    int folderSyncsBeforeFirstRename = -1;
    int folderSyncsAtLastRename = -1;
    std::string journalAtFirstRename;
    fileSystem.beforeCall(FileOp::Replace, 1, [&] {
        filesSyncedBeforeFirstRename = fileSystem.calls(FileOp::SyncFile);
        folderSyncsBeforeFirstRename = fileSystem.calls(FileOp::SyncFolder);
        journalAtFirstRename = readFile(log2() / ".adif2trovak-publish");
    });
    fileSystem.beforeCall(FileOp::Remove, 1, [&] { // the bucket D, which the new log drops
        folderSyncsAtLastRename = fileSystem.calls(FileOp::SyncFolder);
    });
    ASSERT_EQ(exportLog(kNewLog, fileSystem).outcome, ExportOutcome::Completed);
    // The files (the 3 new buckets and the manifest, for one journal, in which the new bucket
    // K stands) and the names of the kept copies and of the journal.
    EXPECT_EQ(filesSyncedBeforeFirstRename, 3 + 1 + 1);
    EXPECT_EQ(journalAtFirstRename, "K.txt\n");
    EXPECT_EQ(folderSyncsBeforeFirstRename, 1);
    EXPECT_EQ(folderSyncsAtLastRename, 1);
    EXPECT_EQ(fileSystem.calls(FileOp::Replace), 3 + 1);
    // After the renames, after the journal went and after the kept copies went.
    EXPECT_EQ(fileSystem.calls(FileOp::SyncFolder), 4);
    EXPECT_EQ(snapshot(log2()).count(".adif2trovak-publish"), 0U);

    // An export in place promises nothing across a power cut, and costs no sync.
    FaultyFileSystem inPlace;
    ASSERT_EQ(exportLog(kNewLog, inPlace, Publishing::InPlace).outcome, ExportOutcome::Completed);
    EXPECT_EQ(inPlace.calls(FileOp::SyncFile), 0);
    EXPECT_EQ(inPlace.calls(FileOp::SyncFolder), 0);
}

// A file system without hard links (FAT, exFAT) says so by one of three reasons.
class AtomicExportWithoutLinks : public AtomicExport, public testing::WithParamInterface<int> {};

TEST_P(AtomicExportWithoutLinks, MovesEachOldFileAsideAndPublishesAsWithLinks) {
    const Folder plain = plainExportOf(kNewLog);
    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);

    FaultyFileSystem fileSystem;
    fileSystem.failEvery(FileOp::Link, GetParam());
    const ExportReport report = exportLog(kNewLog, fileSystem);

    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(report.recordsWritten, 40000);
    EXPECT_EQ(snapshot(log2()), plain);
    // The second export on such a device as well.
    ASSERT_EQ(exportLog(kOldLog, fileSystem).outcome, ExportOutcome::Completed);
    EXPECT_EQ(snapshot(log2()).count("K.txt"), 0U);
    EXPECT_EQ(snapshot(log2()).size(), 3U + 1U);
}

INSTANTIATE_TEST_SUITE_P(AtomicExport, AtomicExportWithoutLinks,
                         testing::Values(EPERM, ENOSYS, EOPNOTSUPP));

// What killed exports of either kind leave, cleared by the next export of either kind.
class LeftoversOfKilledExports : public AtomicExport,
                                 public testing::WithParamInterface<Publishing> {};

TEST_P(LeftoversOfKilledExports, AreClearedByTheNextExport) {
    Folder expected = plainExportOf(kNewLog);
    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);
    app.write("www/log2/Q.txt.adif2trovak-new", "half a line");
    // A kept copy stays only while a publish is unfinished, and then a journal stands.
    app.write("www/log2/S.txt.adif2trovak-kept", "an old copy");
    app.write("www/log2/D.txt.adif2trovak-kept", "an old copy whose bucket went");
    // An export in place killed while it deleted the old files.
    app.write("www/log2/.adif2trovak-old.x1Yz2W/K.txt", "an old file on its way out");
    app.write("www/log2/Q.txt.unrelated", "a file of the site");
    expected["Q.txt.unrelated"] = snapshot(log2())["Q.txt.unrelated"];

    ASSERT_EQ(exportLog(kNewLog, realFileSystem(), GetParam()).outcome, ExportOutcome::Completed);

    EXPECT_EQ(snapshot(log2()), expected);
}

INSTANTIATE_TEST_SUITE_P(AtomicExport, LeftoversOfKilledExports,
                         testing::Values(Publishing::InPlace, Publishing::Atomic));

// A power cut (modelled by the in-memory file system) at every change that an atomic export
// makes, the names of the folder since its last sync all kept or all dropped: once the next
// export has recovered the folder, it holds the old export or the new one, whole.
TEST(AtomicExportPowerCut, AtAnyChangeLeavesTheOldOrTheNewExportWhole) {
    const std::filesystem::path app = "/adif2trovak-power-cut";
    const std::filesystem::path log2 = app / "www" / "log2";
    const std::string oldLog = logWith({"QQ", "SV", "DL"}, 300);
    const std::string newLog = logWith({"QQ", "SV", "KK"}, 300);
    const auto exportLog = [&](MemoryFileSystem& files, FileSystem& through,
                               const std::string& adif) {
        files.files[MemoryFileSystem::key(app / "log.adi")] = adif;
        RecordingFrontEnd frontEnd;
        Exporter exporter(app, frontEnd, through);
        return exporter.exportFile(app / "log.adi", Layout::Log2, Publishing::Atomic).outcome;
    };
    // The files of the folder, the manifest's time left out.
    const auto filesIn = [&](const MemoryFileSystem& files) {
        auto found = files.filesIn(log2);
        if (const auto manifest = found.find("manifest.json"); manifest != found.end()) {
            manifest->second = withoutUpdateTime(manifest->second);
        }
        return found;
    };
    // A manifest, where one stands, names only bucket files that stand beside it.
    const auto bucketNamedButMissing = [&](const MemoryFileSystem& files) {
        const auto found = files.filesIn(log2);
        const auto manifest = found.find("manifest.json");
        std::string missing;
        for (const char* bucket : {"Q.txt", "S.txt", "D.txt", "K.txt"}) {
            if (manifest != found.end() &&
                manifest->second.find('"' + std::string(bucket) + '"') != std::string::npos &&
                found.count(bucket) == 0) {
                missing += bucket;
            }
        }
        return missing;
    };
    MemoryFileSystem reference;
    reference.folders.insert(MemoryFileSystem::key(app));
    ASSERT_EQ(exportLog(reference, reference, oldLog), ExportOutcome::Completed);
    const auto oldExport = filesIn(reference);
    ASSERT_EQ(exportLog(reference, reference, newLog), ExportOutcome::Completed);
    const auto newExport = filesIn(reference);
    ASSERT_NE(oldExport, newExport);
    ASSERT_EQ(oldExport.count("manifest.json"), 1U);

    int oldWhole = 0;
    int newWhole = 0;
    for (const bool namesKept : {false, true}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message()
                         << (namesKept ? "names kept" : "names dropped") << ", change " << n);
            MemoryFileSystem files;
            files.folders.insert(MemoryFileSystem::key(app));
            ASSERT_EQ(exportLog(files, files, oldLog), ExportOutcome::Completed);
            files.makeDurable();
            files.crashAt(n, namesKept);
            try {
                exportLog(files, files, newLog);
            } catch (const MemoryFileSystem::PowerCut&) {
            }
            if (!files.crashed()) {
                break; // the export made fewer changes
            }
            files.restart();
            // What a reader finds before any recovery (a web server, an upload).
            EXPECT_EQ(bucketNamedButMissing(files), "");
            // An export that fails before it publishes: the folder as its recovery left it.
            FaultyFileSystem failing(files);
            failing.failCall(FileOp::Write, 1);
            ASSERT_EQ(exportLog(files, failing, newLog), ExportOutcome::ImportError);
            const auto recovered = filesIn(files);
            EXPECT_TRUE(recovered == oldExport || recovered == newExport);
            oldWhole += recovered == oldExport ? 1 : 0;
            newWhole += recovered == newExport ? 1 : 0;
        }
    }
    EXPECT_GT(oldWhole, 0);
    EXPECT_GT(newWhole, 0);
}

// An export in place over an old export, in memory: the old files in the folder, and a hidden
// folder that a deletion killed part-way left behind.
class InPlaceOverOldExport : public testing::Test {
protected:
    const std::filesystem::path app = "/adif2trovak-in-place";
    const std::filesystem::path log2 = app / "www" / "log2";
    const std::string newLog = logWith({"QQ", "SV", "KK"}, 300);

    void SetUp() override { reset(); }
    // The folder as it was before the export in place, in a file system of its own.
    void reset() {
        files = MemoryFileSystem();
        files.folders.insert(MemoryFileSystem::key(app));
        ASSERT_EQ(exportLog(files, logWith({"QQ", "SV", "DL"}, 300)).outcome,
                  ExportOutcome::Completed);
        oldExport = exportedIn(files);
        files.folders.insert(MemoryFileSystem::key(log2 / ".adif2trovak-old.x1Yz2W"));
        files.files[MemoryFileSystem::key(log2 / ".adif2trovak-old.x1Yz2W" / "K.txt")] = "old";
        MemoryFileSystem reference;
        reference.folders.insert(MemoryFileSystem::key(app));
        ASSERT_EQ(exportIn(reference, reference, newLog).outcome, ExportOutcome::Completed);
        newExport = exportedIn(reference);
    }
    // The output folder's files, the manifest without the time of its export: two exports
    // of one log may fall in different seconds.
    Folder exportedIn(const MemoryFileSystem& holder) const {
        Folder exported = holder.filesIn(log2);
        if (const auto manifest = exported.find("manifest.json"); manifest != exported.end()) {
            manifest->second = withoutUpdateTime(manifest->second);
        }
        return exported;
    }
    ExportReport exportLog(FileSystem& through, const std::string& adif) {
        return exportIn(files, through, adif);
    }
    // Exports `adif`, which `holder` holds, through `through`.
    ExportReport exportIn(MemoryFileSystem& holder, FileSystem& through, const std::string& adif) {
        holder.files[MemoryFileSystem::key(app / "log.adi")] = adif;
        RecordingFrontEnd frontEnd;
        Exporter exporter(app, frontEnd, through);
        return exporter.exportFile(app / "log.adi", Layout::Log2, Publishing::InPlace);
    }
    // The folders in the output folder.
    int foldersIn(const std::filesystem::path& folder) const {
        return static_cast<int>(
            std::count_if(files.folders.begin(), files.folders.end(), [&](const auto& inner) {
                return inner.parent_path() == MemoryFileSystem::key(folder);
            }));
    }

    MemoryFileSystem files;
    Folder oldExport;
    Folder newExport;
};

// Each step of the deletion of the old files fails in turn (a folder opened, the hidden folder
// made, a file moved aside, put back or deleted, a folder removed): an export that fails there
// names its cause and leaves only old files, each whole, and writes none of its own; one that
// goes on writes the new export. Either way the next export leaves the new export and nothing
// else.
TEST_F(InPlaceOverOldExport, EachStepOfTheDeletionFailingLeavesOldFilesWholeOrTheNewExport) {
    int failed = 0;
    int completed = 0;
    for (const FileOp op : {FileOp::OpenFolder, FileOp::MakeFolder, FileOp::Delete}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message()
                         << "operation " << static_cast<int>(op) << ", call " << n);
            reset();
            FaultyFileSystem failing(files);
            failing.failCall(op, n);
            const ExportReport report = exportLog(failing, newLog);
            if (failing.calls(op) < n) {
                break; // the export made fewer such calls
            }
            const auto left = exportedIn(files);
            if (report.outcome == ExportOutcome::Completed) {
                ++completed;
                EXPECT_EQ(left, newExport);
            } else {
                ++failed;
                EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
                EXPECT_EQ(report.failure.what, "cannot delete the old bucket file");
                EXPECT_EQ(report.recordsWritten, 0);
                for (const auto& [name, bytes] : left) {
                    EXPECT_EQ(oldExport.count(name), 1U) << name;
                    EXPECT_EQ(bytes, oldExport[name]) << name;
                }
            }
            ASSERT_EQ(exportLog(files, newLog).outcome, ExportOutcome::Completed);
            EXPECT_EQ(exportedIn(files), newExport);
            EXPECT_EQ(foldersIn(log2), 0);
        }
    }
    EXPECT_GT(failed, 3);
    EXPECT_GT(completed, 0);
}

// A power cut at every change of an export in place, the names of the folder since its last
// sync all kept or all dropped: an export in place promises nothing across it, but the next
// export clears what it left and writes the new export whole.
TEST_F(InPlaceOverOldExport, APowerCutAtAnyChangeIsClearedByTheNextExport) {
    for (const bool namesKept : {false, true}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message()
                         << (namesKept ? "names kept" : "names dropped") << ", change " << n);
            reset();
            files.makeDurable();
            files.crashAt(n, namesKept);
            try {
                exportLog(files, newLog);
            } catch (const MemoryFileSystem::PowerCut&) {
            }
            if (!files.crashed()) {
                break; // the export made fewer changes
            }
            files.restart();
            ASSERT_EQ(exportLog(files, newLog).outcome, ExportOutcome::Completed);
            EXPECT_EQ(exportedIn(files), newExport);
            EXPECT_EQ(foldersIn(log2), 0);
        }
    }
}

#ifndef _WIN32
// Made with parts of Linux: a FAT image through FUSE, and kills of child processes.

// A file system in an image file of `megabytes`, made by the command `make` and mounted over a
// folder by `mount` while this lives; in the commands IMAGE and FOLDER stand for the two paths.
class DiskImage {
public:
    DiskImage(std::filesystem::path image, std::filesystem::path folder, std::string make,
              std::string mount, int megabytes)
        : m_image(std::move(image)), m_folder(std::move(folder)), m_mount(std::move(mount)) {
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_image).close();
        std::filesystem::resize_file(m_image, std::uintmax_t(megabytes) << 20);
        m_mounted = run(make) && run(m_mount);
    }
    ~DiskImage() {
        if (m_mounted && ::umount2(m_folder.c_str(), MNT_DETACH) != 0) {
            run("fusermount -u FOLDER");
        }
    }
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    bool mounted() const { return m_mounted; }
    enum class PowerCut { Done, Failed, NotPassedOn };
    // Cuts the power of an ext4 file system: it stops at once, writing nothing more, neither
    // data nor its journal, and is mounted again. NotPassedOn when the request to stop does not
    // reach the file system (qemu-user passes no such request of another machine's program on).
    PowerCut cutPower() {
        // EXT4_IOC_SHUTDOWN with EXT4_GOING_FLAGS_NOLOGFLUSH.
        const unsigned long shutdown = _IOR('X', 125, __u32);
        __u32 withoutFlushing = 2;
        const int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool stopped = folder >= 0 && ::ioctl(folder, shutdown, &withoutFlushing) == 0;
        const int reason = errno;
        if (folder >= 0) {
            ::close(folder);
        }
        if (!stopped && folder >= 0 && (reason == ENOTTY || reason == EINVAL || reason == ENOSYS)) {
            return PowerCut::NotPassedOn;
        }
        m_mounted = ::umount2(m_folder.c_str(), 0) != 0;
        return stopped && !m_mounted && (m_mounted = run(m_mount)) ? PowerCut::Done
                                                                   : PowerCut::Failed;
    }

private:
    bool run(std::string command) const {
        for (const auto& [name, path] : {std::pair{std::string("IMAGE"), m_image},
                                         std::pair{std::string("FOLDER"), m_folder}}) {
            const auto at = command.find(name);
            if (at != std::string::npos) {
                command.replace(at, name.size(), "'" + path.string() + "'");
            }
        }
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::filesystem::path m_image;
    std::filesystem::path m_folder;
    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(AtomicExport, BothModesExportAgainAndAgainOnARealFatImage) {
    const Folder oldExport = plainExportOf(kOldLog);
    const Folder newExport = plainExportOf(kNewLog);
    // FAT has no hard links, as on a USB stick or a card.
    DiskImage fat(app.path() / "fat.img", app.path() / "www", "mkfs.vfat IMAGE",
                  "fusefat -o rw+ IMAGE FOLDER", 32);
    if (!fat.mounted()) {
        GTEST_SKIP() << "no FAT image can be mounted here: it needs mkfs.vfat (dosfstools), "
                        "fusefat and /dev/fuse";
    }
    // fusefat refuses to remove a folder while a file deleted from it is held open, as an
    // export in place holds its old files until it writes: the hidden folder it moved them
    // into stays until the next export removes it. FUSE closes a file after close() returns:
    // the work area of the lock, emptied at once, may still hold the lock file's hidden name.
    const auto buckets = [&] {
        Folder folder = snapshot(log2());
        std::erase_if(folder, [](const auto& entry) {
            return entry.first.starts_with(".adif2trovak-old.") ||
                   entry.first == ".adif2trovak-work";
        });
        return folder;
    };
    for (const Publishing publishing : {Publishing::InPlace, Publishing::Atomic}) {
        SCOPED_TRACE(publishing == Publishing::Atomic ? "atomic" : "in place");
        ASSERT_EQ(exportLog(kOldLog, realFileSystem(), publishing).outcome,
                  ExportOutcome::Completed);
        EXPECT_EQ(buckets(), oldExport);
        ASSERT_EQ(exportLog(kNewLog, realFileSystem(), publishing).outcome,
                  ExportOutcome::Completed);
        EXPECT_EQ(buckets(), newExport);
    }
}

// An atomic export killed (SIGKILL, in a child process) at each file operation from its first
// sync to its last removal, with hard links and without (FAT): the next export, whatever it
// does, first finds the folder holding the old export whole or the new one whole.
TEST_F(AtomicExport, AKillAtAnyStepOfThePublishLeavesTheOldOrTheNewExportWhole) {
    const std::string oldLog = logWith({"QQ", "SV", "DL"}, 300);
    const std::string newLog = logWith({"QQ", "SV", "KK"}, 300);
    const Folder oldExport = plainExportOf(oldLog);
    const Folder newExport = plainExportOf(newLog);
    int oldWhole = 0;
    int newWhole = 0;
    for (const int noLinks : {0, EPERM}) {
        for (const FileOp op : {FileOp::SyncFile, FileOp::Link, FileOp::SyncFolder, FileOp::Replace,
                                FileOp::Remove}) {
            for (int n = 1;; ++n) {
                SCOPED_TRACE(testing::Message()
                             << "links " << (noLinks == 0 ? "yes" : "no") << ", operation "
                             << static_cast<int>(op) << ", call " << n);
                std::filesystem::remove_all(log2());
                ASSERT_EQ(exportLog(oldLog, realFileSystem()).outcome, ExportOutcome::Completed);
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    FaultyFileSystem fileSystem;
                    if (noLinks != 0) {
                        fileSystem.failEvery(FileOp::Link, noLinks);
                    }
                    fileSystem.beforeCall(op, n, [] { std::raise(SIGKILL); });
                    exportLog(newLog, fileSystem);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                if (!WIFSIGNALED(status)) {
                    break; // the export made fewer such calls
                }
                ASSERT_EQ(WTERMSIG(status), SIGKILL);
                // An export that fails before it publishes: the folder as the recovery left it.
                FaultyFileSystem failing;
                failing.failCall(FileOp::Write, 1);
                ASSERT_EQ(exportLog(newLog, failing).outcome, ExportOutcome::ImportError);
                const Folder recovered = snapshot(log2());
                EXPECT_TRUE(recovered == oldExport || recovered == newExport);
                oldWhole += recovered == oldExport ? 1 : 0;
                newWhole += recovered == newExport ? 1 : 0;
            }
        }
    }
    // Kills before the journal went and after it.
    EXPECT_GT(oldWhole, 10);
    EXPECT_GT(newWhole, 3);
}

// After a kill in the middle of the renames, an export in place finds the old export whole,
// leaves nothing of the killed one, and writes the new one.
TEST_F(AtomicExport, AnExportInPlaceAfterAKilledPublishLeavesNothingOfIt) {
    const std::string newLog = logWith({"QQ", "SV", "KK"}, 300);
    const Folder newExport = plainExportOf(newLog);
    ASSERT_EQ(exportLog(logWith({"QQ", "SV", "DL"}, 300), realFileSystem()).outcome,
              ExportOutcome::Completed);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FaultyFileSystem fileSystem;
        fileSystem.beforeCall(FileOp::Replace, 2, [] { std::raise(SIGKILL); });
        exportLog(newLog, fileSystem);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(snapshot(log2()).count(".adif2trovak-publish"), 1U);

    ASSERT_EQ(exportLog(newLog, realFileSystem(), Publishing::InPlace).outcome,
              ExportOutcome::Completed);

    EXPECT_EQ(snapshot(log2()), newExport);
}

// Once an atomic export has said it completed, its files are on the device: a power cut right
// after it finds the new export whole (unsynced, the folder had the old one back).
TEST_F(AtomicExport, AnExportThatCompletedOutlivesAPowerCut) {
    const Folder newExport = plainExportOf(kNewLog);
    DiskImage disk(app.path() / "ext4.img", app.path() / "www", "mkfs.ext4 -q -F IMAGE",
                   "mount -o loop IMAGE FOLDER", 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no ext4 image can be mounted here: it needs root, mkfs.ext4 and a loop "
                        "device";
    }
    ASSERT_EQ(exportLog(kOldLog, realFileSystem()).outcome, ExportOutcome::Completed);
    ::sync();
    ASSERT_EQ(exportLog(kNewLog, realFileSystem()).outcome, ExportOutcome::Completed);

    const DiskImage::PowerCut cut = disk.cutPower();
    if (cut == DiskImage::PowerCut::NotPassedOn) {
        GTEST_SKIP() << "the ext4 file system cannot be stopped from here (under an emulator)";
    }
    ASSERT_EQ(cut, DiskImage::PowerCut::Done);

    Folder after = snapshot(log2());
    // The lock's work area, removed as the export let go, is not synced away.
    after.erase(".adif2trovak-work");
    EXPECT_EQ(after, newExport);
}
#endif

} // namespace
} // namespace adif2trovak

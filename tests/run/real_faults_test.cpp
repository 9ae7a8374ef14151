// Failures that real disks, careless users and other programs bring, made with real parts: a
// small device that fills, a file that may not be deleted, links, two exports at once, an
// input that changes while it is read. Whatever happens, the bucket files hold exactly the
// records the run reports, and nothing outside the output folder is touched.

#include "faulty_file_system.hpp"
#include "log_export.hpp"
#include "output/bucket_files.hpp"
#include "output/old_files.hpp"
#include "row_names.hpp"
#include "run/exporter.hpp"
#include "undeletable_file.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace adif2trovak {
namespace {

using namespace testing_support;
// GoogleTest finds PrintTo for the rows beside their types, where a using-directive is not seen.
using testing_support::PrintTo;

using Calls = std::vector<std::string>;

// A tmpfs of a round of writes and a half mounted over a folder while it lives (only root may
// mount).
constexpr std::size_t kDeviceBytes = BucketFiles::kRoundBytes * 3 / 2;

class SmallDevice {
public:
    explicit SmallDevice(const std::filesystem::path& folder,
                         const std::string& options = "size=" + std::to_string(kDeviceBytes))
        : m_folder(folder) {
        std::filesystem::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        m_reason = m_mounted ? 0 : errno;
    }
    ~SmallDevice() {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallDevice(const SmallDevice&) = delete;
    SmallDevice& operator=(const SmallDevice&) = delete;
    bool mounted() const { return m_mounted; }
    std::string reason() const { return std::strerror(m_reason); }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    int m_reason = 0;
};

TEST(RealDevice, FullDeviceLeavesExactlyTheRecordsItReports) {
    // Lines for twice the device, 73 bytes each: the device fills in the second round.
    LogExport log(static_cast<int>(kDeviceBytes * 2 / 73));
    SmallDevice device(log.app.path() / "www");
    if (!device.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << device.reason()
                     << "); run the tests as root to fill a real device";
    }

    const ExportReport report = log.run();

    const long n = report.recordsWritten;
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_GT(n, 0);
    EXPECT_EQ(log.promiseBroken(n), "");
    EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox(countText(n))});
    EXPECT_EQ(log.frontEnd.caption, countText(n));
}

// Both layouts from one reading on one device that fills: the first to find it full ends there,
// the other goes on until it finds it full too, and each folder holds exactly the records its
// own report and box say.
TEST(RealDevice, FullDeviceUnderBothLayoutsOfOneReadingLeavesEachTheRecordsItReports) {
    LogExport log(static_cast<int>(kDeviceBytes * 2 / 73));
    SmallDevice device(log.app.path() / "www");
    if (!device.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << device.reason()
                     << "); run the tests as root to fill a real device";
    }
    const std::array<Layout, 2> both{Layout::Log1, Layout::Log2};

    const LayoutReports reports =
        log.exporter.exportFile(log.app.path() / "adif.txt", both, Publishing::InPlace, {}, {});

    ASSERT_EQ(reports.size(), 2u);
    Calls boxes;
    for (const auto& [layout, report] : reports) {
        const long n = report.recordsWritten;
        EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
        EXPECT_EQ(promiseBroken(outputFolder(log.app.path(), layout), log.calls, n), "");
        boxes.push_back(importErrorBox(n == 0 ? "0" : countText(n)));
    }
    EXPECT_GT(reports[0].second.recordsWritten + reports[1].second.recordsWritten, 0);
    EXPECT_EQ(log.frontEnd.boxes, boxes);
}

// A file system whose deleted files give back their space only after a while, as large files
// on a slow disk do.
class SlowFreeing : public FaultyFileSystem {
public:
    SlowFreeing() {
        beforeCall(FileOp::FreeSpace, 1,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    }
};

// The old files' space is freed while the run reads, but before it writes: a second run on a
// device that holds one run's lines and not two needs it.
TEST(RealDevice, SecondRunWritesInTheSpaceOfTheFirstRunsFiles) {
    SlowFreeing fileSystem;
    // Lines for two thirds of the device, 73 bytes each.
    LogExport log(static_cast<int>(kDeviceBytes * 2 / 3 / 73), fileSystem);
    SmallDevice device(log.app.path() / "www");
    if (!device.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << device.reason()
                     << "); run the tests as root to fill a real device";
    }

    ASSERT_EQ(log.run().outcome, ExportOutcome::Completed);
    const ExportReport second = log.run();

    EXPECT_EQ(second.outcome, ExportOutcome::Completed);
    EXPECT_EQ(second.recordsWritten, static_cast<long>(log.calls.size()));
    EXPECT_EQ(log.promiseBroken(second.recordsWritten), "");
}

struct NoRoomCase {
    const char* name;
    const char* undeletable; // nullptr: every old file can be deleted
};

constexpr NoRoomCase kNoRoomCases[] = {{"all_deletable", nullptr}, {"one_immutable", "K.txt"}};

class RealNoRoomForAFolder : public testing::TestWithParam<NoRoomCase> {};

// A device so full that not one more folder fits (here: a tmpfs with no inode left) still
// lets the old files go, all of them or none.
TEST_P(RealNoRoomForAFolder, OldFilesGoAllOrNone) {
    TempAppFolder app;
    const auto folder = app.path() / "log2";
    SmallDevice device(folder, "size=1m,nr_inodes=8");
    if (!device.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << device.reason()
                     << "); run the tests as root";
    }
    const Calls names = {"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt", "keep.dat"};
    for (const auto& name : names) {
        app.write("log2/" + name, "old " + name);
    }
    // The folder itself and the files take inodes until none is left.
    for (int n = 0; std::ofstream(folder / ("fill" + std::to_string(n) + ".dat")); ++n) {
    }
    std::error_code full;
    ASSERT_FALSE(std::filesystem::create_directory(folder / "probe", full));
    const char* undeletable = GetParam().undeletable;
    MakeDeletable makeDeletable;
    if (undeletable != nullptr) {
        std::string whyNot;
        makeDeletable = makeImmutable(folder / undeletable, whyNot);
        if (!makeDeletable) {
            GTEST_SKIP() << whyNot;
        }
    }

    const auto failure = deleteTxtFiles(realFileSystem(), folder);
    const Calls left = fileNames(folder);
    if (makeDeletable) {
        makeDeletable();
    }

    if (undeletable == nullptr) {
        EXPECT_EQ(failure, std::nullopt);
        EXPECT_EQ(std::count_if(left.begin(), left.end(),
                                [](const std::string& name) { return hasTxtExtension(name); }),
                  0);
    } else {
        ASSERT_NE(failure, std::nullopt);
        EXPECT_EQ(failure->file, folder / undeletable);
        EXPECT_EQ(failure->errorNumber, EPERM);
        for (const auto& name : names) {
            EXPECT_EQ(readFile(folder / name), "old " + name) << name;
        }
    }
    EXPECT_EQ(readFile(folder / "keep.dat"), "old keep.dat");
}

INSTANTIATE_TEST_SUITE_P(RealUndeletableFile, RealNoRoomForAFolder, testing::ValuesIn(kNoRoomCases),
                         testing_support::rowName);

// A hidden folder that a deletion killed part-way left behind is cleared by the next one when
// it holds only files (a link in it deleted as a link); one that holds a folder stays, a link
// named like one is not followed, and nothing a link points to is touched.
TEST(RealLinks, LeftoverOfAKilledDeletionIsClearedWithoutFollowingLinks) {
    LogExport log(20);
    const auto outside = log.app.path() / "outside";
    log.app.write("outside/target.txt", "keep");
    const auto leftover = log.log2() / ".adif2trovak-old.Ab12Cd";
    log.app.write("www/log2/.adif2trovak-old.Ab12Cd/Q.txt", kOldLog2Line);
    std::filesystem::create_symlink(outside / "target.txt", leftover / "S.txt");
    log.app.write("www/log2/.adif2trovak-old.Ef34Gh/inner/notes.txt", "mine");
    std::filesystem::create_directory_symlink(outside, log.log2() / ".adif2trovak-old.Ij56Kl");

    const ExportReport report = log.run();

    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(log.promiseBroken(20), "");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(leftover)));
    EXPECT_EQ(readFile(log.log2() / ".adif2trovak-old.Ef34Gh" / "inner" / "notes.txt"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(log.log2() / ".adif2trovak-old.Ij56Kl"));
    EXPECT_EQ(fileNames(outside), Calls{"target.txt"});
    EXPECT_EQ(readFile(outside / "target.txt"), "keep");
}

TEST(RealLinks, BucketFileThatIsALinkIsDeletedAsALink) {
    LogExport log(20);
    const auto outside = log.app.path() / "outside";
    log.app.write("outside/target.txt", "keep");
    log.app.write("www/log2/keep.dat", "x");
    const auto link = log.log2() / "Q.txt";
    std::filesystem::create_symlink(outside / "target.txt", link);
    std::filesystem::create_symlink(outside / "missing.txt", log.log2() / "S.txt");

    const ExportReport report = log.run();

    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(readFile(outside / "target.txt"), "keep");
    EXPECT_EQ(fileNames(outside), Calls{"target.txt"});
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(log.promiseBroken(20), "");
}

struct LinkedInputCase {
    const char* name;
    Layout layout;
    void (*arrange)(const std::filesystem::path& app); // after adif.txt and notes.txt exist
};

// The input lies in the output folder, reached through a link: the export would delete or
// overwrite the file it reads. It refuses with the file-name error and touches nothing.
const LinkedInputCase kLinkedInputCases[] = {
    {"log1_linked_to_the_app_folder", Layout::Log1,
     [](const std::filesystem::path& app) {
         std::filesystem::create_directory(app / "www");
         std::filesystem::create_directory_symlink(app, app / "www" / "log1");
     }},
    {"www_linked_to_a_folder_whose_log2_is_the_app_folder", Layout::Log2,
     [](const std::filesystem::path& app) {
         std::filesystem::create_directory(app / "web");
         std::filesystem::create_directory_symlink(app, app / "web" / "log2");
         std::filesystem::create_directory_symlink(app / "web", app / "www");
     }},
    {"input_is_a_link_to_a_bucket_file", Layout::Log2,
     [](const std::filesystem::path& app) {
         std::filesystem::create_directories(app / "www" / "log2");
         std::filesystem::rename(app / "adif.txt", app / "www" / "log2" / "Q.txt");
         std::filesystem::create_symlink(app / "www" / "log2" / "Q.txt", app / "adif.txt");
     }},
};

class RealLinkedInput : public testing::TestWithParam<LinkedInputCase> {};

TEST_P(RealLinkedInput, IsRefusedBeforeAnythingIsDeleted) {
    LogExport log(20);
    log.app.write("notes.txt", "mine");
    GetParam().arrange(log.app.path());

    const ExportReport report = log.run(GetParam().layout);

    EXPECT_EQ(report.outcome, ExportOutcome::FileNameError);
    EXPECT_EQ(log.frontEnd.boxes, Calls{kFileNameBox});
    EXPECT_EQ(readFile(log.app.path() / "adif.txt"), log.adif);
    EXPECT_EQ(readFile(log.app.path() / "notes.txt"), "mine");
}

INSTANTIATE_TEST_SUITE_P(RealLinks, RealLinkedInput, testing::ValuesIn(kLinkedInputCases),
                         testing_support::rowName);

// While one export runs (here: at its first repaint), a second export of the same folder fails
// at once and touches nothing; an export of the other folder runs to its end.
class StartsOtherExports : public RecordingFrontEnd {
public:
    explicit StartsOtherExports(const TempAppFolder& app) : m_app(app.path()) {}
    void repaintCounter() override {
        RecordingFrontEnd::repaintCounter();
        if (!m_started) {
            m_started = true;
            Exporter sameFolder(m_app, sameFolderWindow);
            sameFolderReport = sameFolder.exportCommand(Layout::Log2);
            Exporter otherFolder(m_app, otherFolderWindow);
            otherFolderReport = otherFolder.exportCommand(Layout::Log1);
        }
    }
    RecordingFrontEnd sameFolderWindow;
    RecordingFrontEnd otherFolderWindow;
    ExportReport sameFolderReport;
    ExportReport otherFolderReport;

private:
    std::filesystem::path m_app;
    bool m_started = false;
};

TEST(RealConcurrency, SecondExportOfAFolderFailsAndTheFirstCompletes) {
    LogExport<StartsOtherExports> log(30);

    const ExportReport report = log.run();

    const StartsOtherExports& frontEnd = log.frontEnd;
    EXPECT_EQ(frontEnd.sameFolderReport.outcome, ExportOutcome::ImportError);
    EXPECT_EQ(frontEnd.sameFolderWindow.boxes, Calls{importErrorBox("0")});
    EXPECT_EQ(frontEnd.otherFolderReport.outcome, ExportOutcome::Completed);
    EXPECT_EQ(frontEnd.otherFolderReport.recordsWritten, 30);
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(report.recordsWritten, 30);
    EXPECT_EQ(log.promiseBroken(30), "");
    // The lock leaves nothing behind.
    EXPECT_EQ(fileNames(log.log2()),
              (Calls{"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt", "manifest.json"}));
}

// The system releases the lock of a process that dies while it holds it.
TEST(RealConcurrency, LockOfAProcessThatDiedIsReleased) {
    LogExport log(3);
    std::filesystem::create_directories(log.log2());
    // The child says when it holds the lock; it waits on `hold` until it is killed, or until
    // this test ends early and the pipe closes.
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(hold[1]);
        auto lock = realFileSystem().lockFolder(log.log2());
        const char done = lock ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        char ignored = 0;
        (void)!::read(hold[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    const auto release = [&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(hold[1]);
        ::close(ready[0]);
        ::close(ready[1]);
    };
    char done = 0;
    if (::read(ready[0], &done, 1) != 1 || done != 'y') {
        release();
        FAIL() << "the second process could not take the lock";
    }
    EXPECT_EQ(log.run().outcome, ExportOutcome::ImportError);

    release();
    const ExportReport report = log.run();
    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(log.promiseBroken(3), "");
}

// Notes, at each repaint, every name of the output folder that is not a bucket file's.
class ListsTheFolder : public RecordingFrontEnd {
public:
    explicit ListsTheFolder(const TempAppFolder& app) : m_folder(app.path() / "www" / "log2") {}
    void repaintCounter() override {
        RecordingFrontEnd::repaintCounter();
        for (const auto& name : fileNames(m_folder)) {
            if (!hasTxtExtension(name) && name != "manifest.json") {
                others.insert(name);
            }
        }
    }
    std::set<std::string> others;

private:
    std::filesystem::path m_folder;
};

// The folder that is published gets no file of the lock: while an export runs only the hidden
// work area that holds it stands there, and afterwards nothing; a file of the user's own keeps
// what it holds, whatever its name.
TEST(RealConcurrency, LockAddsNoFileToTheFolderAndTakesNone) {
    LogExport<ListsTheFolder> log(30);
    log.app.write("www/log2/adif2trovak.lock", "mine");

    const ExportReport report = log.run();

    EXPECT_EQ(report.outcome, ExportOutcome::Completed);
    EXPECT_EQ(log.promiseBroken(30), "");
    EXPECT_EQ(log.frontEnd.others,
              (std::set<std::string>{std::string(kWorkAreaName), "adif2trovak.lock"}));
    EXPECT_EQ(readFile(log.log2() / "adif2trovak.lock"), "mine");
    EXPECT_EQ(fileNames(log.log2()), (Calls{"D.txt", "K.txt", "Q.txt", "S.txt", "W.txt",
                                            "adif2trovak.lock", "manifest.json"}));
}

// A process of the user nobody that takes something (`take` says how that went in one byte) and
// holds it until this ends. Only root may become nobody: said() is 'x' where that fails.
class NobodyHolding {
public:
    explicit NobodyHolding(const std::function<char()>& take) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_hold) != 0) {
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_hold[1]);
            constexpr uid_t kNobody = 65534;
            const bool nobody =
                ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            const char said = nobody ? take() : 'x';
            (void)!::write(ready[1], &said, 1);
            char ignored = 0;
            (void)!::read(m_hold[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(m_hold[0]);
        ::close(ready[1]);
        if (::read(ready[0], &m_said, 1) != 1) {
            m_said = '?';
        }
        ::close(ready[0]);
    }
    ~NobodyHolding() {
        if (m_child > 0) {
            ::close(m_hold[1]);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    NobodyHolding(const NobodyHolding&) = delete;
    NobodyHolding& operator=(const NobodyHolding&) = delete;
    char said() const { return m_said; }

private:
    pid_t m_child = -1;
    int m_hold[2] = {-1, -1};
    char m_said = '?';
};

// Only a user who may write a folder can hold its export lock: one who may only read it (a web
// server, any other user) cannot open the lock's file even while an export holds it, and what
// such a user locks (the folder, its work area, with flock as a script does) holds no export
// back.
TEST(RealSharedFolder, AUserWhoMayOnlyReadTheFolderCannotHoldItsLock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "run the tests as root: they take the user nobody";
    }
    LogExport log(5);
    std::filesystem::create_directories(log.log2());
    for (const auto& folder : {log.app.path(), log.app.path() / "www", log.log2()}) {
        ::chmod(folder.c_str(), 0755);
    }
    const auto workArea = log.log2() / kWorkAreaName;
    std::optional<NobodyHolding> reader;
    {
        const auto held = realFileSystem().lockFolder(log.log2());
        ASSERT_NE(held, nullptr);
        reader.emplace([&] {
            for (const auto& name : fileNames(workArea)) {
                for (const int access : {O_RDONLY, O_WRONLY}) {
                    if (::open((workArea / name).c_str(), access) >= 0 || errno != EACCES) {
                        return 'o'; // opened the lock's file
                    }
                }
            }
            for (const auto& folder : {log.log2(), workArea}) {
                const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    return 'f';
                }
            }
            static std::unique_ptr<FolderLock> nothing;
            nothing = realFileSystem().lockFolder(log.log2());
            return nothing ? 'y' : 'n';
        });
        if (reader->said() == 'x') {
            GTEST_SKIP() << "no process can take the user nobody here";
        }
        EXPECT_EQ(reader->said(), 'y');
    }

    const ExportReport report = log.run();

    EXPECT_EQ(report.outcome, ExportOutcome::Completed) << report.failure.what;
    EXPECT_EQ(log.promiseBroken(5), "");
}

// Every user who may write a folder takes the one lock, so any two exports of it exclude each
// other (another user's scheduled export and a watch too); an export of root that was killed
// while it held the lock leaves a work area that bars no one: the folder's owner takes the lock.
TEST(RealSharedFolder, ExportsOfEveryUserWhoMayWriteTheFolderExcludeEachOther) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "run the tests as root: they take the user nobody";
    }
    TempAppFolder app;
    ::chmod(app.path().c_str(), 0755);
    const auto folder = app.path() / "log2";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ::chmod(folder.c_str(), 0755);
    const auto lockOfNobody = [&] {
        errno = 0;
        const auto lock = realFileSystem().lockFolder(folder);
        return lock ? 'y' : errno == EWOULDBLOCK ? 'b' : 'n';
    };
    {
        const auto held = realFileSystem().lockFolder(folder);
        ASSERT_NE(held, nullptr);
        const NobodyHolding writer(lockOfNobody);
        if (writer.said() == 'x') {
            GTEST_SKIP() << "no process can take the user nobody here";
        }
        EXPECT_EQ(writer.said(), 'b');
    }
    const pid_t killed = ::fork();
    if (killed == 0) {
        const auto lock = realFileSystem().lockFolder(folder);
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(killed, nullptr, 0);
    EXPECT_TRUE(std::filesystem::exists(folder / kWorkAreaName));
    {
        const NobodyHolding writer(lockOfNobody);
        EXPECT_EQ(writer.said(), 'y');
    }
    EXPECT_EQ(fileNames(folder), Calls{});
}

// A link on the way to the output folder and who made it: the test, as root, or the user nobody.
struct PlantedLinkCase {
    const char* name;
    const char* link; // below the app folder; it leads to the folder "target"
    bool byNobody;    // made by nobody, else by root
    mode_t appMode;   // of the app folder
    bool wwwOfNobody; // www is nobody's (mode 755), else root's with mode 777
    bool atomic;      // the export publishes atomically
    bool followed;    // the export goes through the link, else it is refused
};

const PlantedLinkCase kPlantedLinkCases[] = {
    {"log1_by_nobody_in_a_www_others_may_write", "www/log1", true, 0755, false, false, false},
    {"log1_by_nobody_in_a_www_others_may_write_atomic", "www/log1", true, 0755, false, true, false},
    {"www_by_nobody_in_an_app_folder_others_may_write", "www", true, 0777, false, false, false},
    {"www_by_root", "www", false, 0755, false, false, true},
    {"log1_by_nobody_in_a_www_only_nobody_may_write", "www/log1", true, 0755, true, false, true},
};

class RealPlantedLink : public testing::TestWithParam<PlantedLinkCase> {};

// A link that another user may have planted on the way to the output folder (the user nobody,
// who may write www, makes log1 lead to a folder of root's alone) is refused before anything is
// touched, naming the link and its owner; a link that root made itself, or one that the owner of
// a folder no one else may write made in it, leads the export where it points.
TEST_P(RealPlantedLink, IsFollowedOnlyWhenNoOtherUserCanHaveMadeIt) {
    const PlantedLinkCase& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "run the tests as root: they take the user nobody";
    }
    LogExport log(5);
    const auto app = log.app.path();
    ::chmod(app.c_str(), c.appMode);
    const auto target = app / "target";
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    log.app.write("target/config.txt", "boot");
    log.app.write("target/cmdline.txt", "root=/dev/sda");
    if (std::string(c.link) == "www/log1") {
        std::filesystem::create_directory(app / "www");
        if (c.wwwOfNobody) {
            ASSERT_EQ(::chown((app / "www").c_str(), 65534, 65534), 0);
        }
        ::chmod((app / "www").c_str(), c.wwwOfNobody ? 0755 : 0777);
    }
    const auto link = app / c.link;
    if (c.byNobody) {
        const NobodyHolding planter(
            [&] { return ::symlink(target.c_str(), link.c_str()) == 0 ? 'y' : 'n'; });
        if (planter.said() == 'x') {
            GTEST_SKIP() << "no process can take the user nobody here";
        }
        ASSERT_EQ(planter.said(), 'y');
    } else {
        std::filesystem::create_directory_symlink(target, link);
    }

    const ExportReport report = log.exporter.exportFile(
        app / "adif.txt", Layout::Log1, c.atomic ? Publishing::Atomic : Publishing::InPlace);

    const auto log1 = app / "www" / "log1";
    if (c.followed) {
        EXPECT_EQ(report.outcome, ExportOutcome::Completed) << report.failure.what;
        const auto names = fileNames(std::string(c.link) == "www" ? target / "log1" : target);
        EXPECT_GT(names.size(), 1u);
        return;
    }
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    EXPECT_NE(report.failure.what.find("link of user nobody"), std::string::npos)
        << report.failure.what;
    EXPECT_EQ(report.failure.file, link);
    EXPECT_EQ(fileNames(target), (Calls{"cmdline.txt", "config.txt"}));
    EXPECT_EQ(readFile(target / "config.txt"), "boot");
    EXPECT_EQ(readFile(target / "cmdline.txt"), "root=/dev/sda");
}

INSTANTIATE_TEST_SUITE_P(RealLinks, RealPlantedLink, testing::ValuesIn(kPlantedLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The step of an export before which another user swaps a link in.
enum class SwapAt { Deletion, Creation, Publish };

// Runs `swap` once, right before the old bucket files are deleted, the first bucket file is
// created, or the first staged file is renamed: after the way to the folder was checked and
// the folder locked.
class SwapsALinkIn : public FaultyFileSystem {
public:
    SwapsALinkIn(SwapAt at, std::function<void()> swap) : m_at(at), m_swap(std::move(swap)) {}
    // The deletion opens the folder first (the recovery before it opens none where no
    // deletion left a hidden folder).
    std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                             std::error_code& error) override {
        swapAt(SwapAt::Deletion);
        return FaultyFileSystem::openFolder(folder, error);
    }
    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        swapAt(SwapAt::Creation);
        return FaultyFileSystem::createFile(path);
    }
    std::error_code renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
        swapAt(SwapAt::Publish);
        return FaultyFileSystem::renameFile(from, to);
    }

private:
    void swapAt(SwapAt step) {
        if (step == m_at && m_swap) {
            std::exchange(m_swap, nullptr)();
        }
    }
    SwapAt m_at;
    std::function<void()> m_swap;
};

struct SwapCase {
    const char* name;
    SwapAt at;
    bool atomic;      // the export publishes atomically
    const char* what; // the failure; nullptr: any
};

const SwapCase kSwapCases[] = {
    {"before_the_deletion", SwapAt::Deletion, false, "cannot delete the old bucket file"},
    {"before_the_first_bucket_file", SwapAt::Creation, false, "cannot create the bucket file"},
    {"before_the_publish", SwapAt::Publish, true, nullptr},
};

class RealSwappedLink : public testing::TestWithParam<SwapCase> {};

// A link that another user swaps in for log1 after the way was checked is followed neither by
// the deletion of the old files nor by the creation of bucket files: each opens its folder by
// a walk that judges every link again, and the folder of root's that the link leads to keeps
// its ".txt" files and gets none.
TEST_P(RealSwappedLink, IsNotFollowedAfterTheCheck) {
    const SwapCase& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "run the tests as root: they take the user nobody";
    }
    char said = '?';
    std::filesystem::path target;
    SwapsALinkIn fileSystem(c.at, [&] {
        const auto www = target.parent_path() / "www";
        const NobodyHolding swapper([&] {
            return ::rename((www / "log1").c_str(), (www / "old").c_str()) == 0 &&
                           ::symlink(target.c_str(), (www / "log1").c_str()) == 0
                       ? 'y'
                       : 'n';
        });
        said = swapper.said();
    });
    LogExport log(5, fileSystem);
    const auto app = log.app.path();
    ::chmod(app.c_str(), 0755);
    target = app / "target";
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    log.app.write("target/config.txt", "boot");
    log.app.write("www/log1/Q.txt", "old");
    ::chmod((app / "www").c_str(), 0777);

    const ExportReport report = log.exporter.exportFile(
        app / "adif.txt", Layout::Log1, c.atomic ? Publishing::Atomic : Publishing::InPlace);

    if (said == 'x') {
        GTEST_SKIP() << "no process can take the user nobody here";
    }
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
    if (c.what != nullptr) {
        EXPECT_EQ(report.failure.what, c.what);
    }
    EXPECT_EQ(report.failure.errorNumber, EPERM) << report.failure.what;
    EXPECT_EQ(fileNames(target), Calls{"config.txt"});
    EXPECT_EQ(readFile(target / "config.txt"), "boot");
}

INSTANTIATE_TEST_SUITE_P(RealLinks, RealSwappedLink, testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder the user may only read (another user's, mode 555) takes a lock that holds nothing
// (no one who may not write the folder can change it), so the run reports the real cause: the
// bucket file that cannot be created. Root may write anywhere, so as root the export runs in a
// child process as the user nobody. A folder that a user may not write: the reason the system gave
// the first call that failed, not that of a later call it led to.
struct ReadOnlyCase {
    const char* name;
    bool outputFolderExists; // www/log2 exists and is read-only; else the app folder is
    const char* cause;       // what failed | the file | why
};

const ReadOnlyCase kReadOnlyCases[] = {
    {"output_folder", true, "cannot create the bucket file|S.txt|Permission denied"},
    {"app_folder", false, "cannot create the output folder|www|Permission denied"},
};

class RealPermissions : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(RealPermissions, ReadOnlyFolderReportsTheCallThatWasRefused) {
    const ReadOnlyCase& c = GetParam();
    LogExport log(5);
    if (c.outputFolderExists) {
        std::filesystem::create_directories(log.log2());
    }
    std::filesystem::permissions(
        c.outputFolderExists ? log.log2() : log.app.path(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
            std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    int cause[2];
    ASSERT_EQ(::pipe(cause), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(cause[0]);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(3);
        }
        const ExportReport report = log.run();
        const std::string text = report.failure.what + "|" +
                                 pathUtf8(report.failure.file.filename()) + "|" +
                                 reasonText(report.failure.errorNumber);
        (void)!::write(cause[1], text.data(), text.size());
        ::_exit(report.outcome == ExportOutcome::ImportError ? 0 : 1);
    }
    ::close(cause[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(cause[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(cause[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "no process can take the user nobody here";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(text, c.cause);
    if (c.outputFolderExists) {
        EXPECT_EQ(fileNames(log.log2()), Calls{});
    } else {
        EXPECT_FALSE(std::filesystem::exists(log.app.path() / "www"));
    }
}

INSTANTIATE_TEST_SUITE_P(RealPermissions, RealPermissions, testing::ValuesIn(kReadOnlyCases),
                         testing_support::rowName);

struct ChangingInputCase {
    const char* name;
    bool grows; // else it is cut short
};

constexpr ChangingInputCase kChangingInputCases[] = {{"grows", true}, {"shrinks", false}};

class RealChangingInput : public testing::TestWithParam<ChangingInputCase> {};

// The input is read as it was when opened: what is added meanwhile is not read, and a file cut
// short is a read failure, not a success over part of it.
TEST_P(RealChangingInput, IsReadAsItWasWhenOpened) {
    FaultyFileSystem fileSystem;
    LogExport log(2000, fileSystem);
    fileSystem.limitReads(4096);
    const auto input = log.app.path() / "adif.txt";
    fileSystem.beforeRead(5, [&] {
        if (GetParam().grows) {
            std::ofstream(input, std::ios::binary | std::ios::app) << rec("ZZ1ADD") << "\r\n";
        } else {
            std::filesystem::resize_file(input, log.adif.size() / 2);
        }
    });

    const ExportReport report = log.run();

    const long n = report.recordsWritten;
    EXPECT_EQ(log.promiseBroken(n), "");
    if (GetParam().grows) {
        EXPECT_EQ(report.outcome, ExportOutcome::Completed);
        EXPECT_EQ(n, 2000);
        EXPECT_EQ(log.frontEnd.boxes, Calls{kEndBox});
        EXPECT_FALSE(std::filesystem::exists(log.log2() / "Z.txt"));
    } else {
        EXPECT_EQ(report.outcome, ExportOutcome::ImportError);
        EXPECT_LT(n, 2000);
        EXPECT_EQ(log.frontEnd.boxes, Calls{importErrorBox(countText(n))});
    }
}

INSTANTIATE_TEST_SUITE_P(RealChangingInput, RealChangingInput,
                         testing::ValuesIn(kChangingInputCases), testing_support::rowName);

} // namespace
} // namespace adif2trovak

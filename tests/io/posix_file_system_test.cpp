// The file system of POSIX systems with real files: a file is created new and never opened
// through what already has its name, and a folder's lock is the folder's own, across processes.

#include "io/platform/file_system.hpp"
#include "temp_app_folder.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace adif2trovak {
namespace {

using testing_support::fileNames;
using testing_support::readFile;
using testing_support::TempAppFolder;

using Calls = std::vector<std::string>;

// A bucket file is created new: whatever already has its name, a link above all, is never
// opened, so nothing outside the run's own files is written.
TEST(RealLinks, BucketFileIsNeverOpenedThroughWhatHasItsName) {
    TempAppFolder app;
    app.write("outside/target.txt", "keep");
    app.write("www/old.txt", "old");
    const auto www = app.path() / "www";
    std::filesystem::create_symlink(app.path() / "outside" / "target.txt", www / "link.txt");
    std::filesystem::create_symlink(app.path() / "outside" / "missing.txt", www / "dangling.txt");
    std::filesystem::create_directory_symlink(app.path() / "outside", www / "folder.txt");
    for (const char* name : {"old.txt", "link.txt", "dangling.txt", "folder.txt"}) {
        EXPECT_EQ(realFileSystem().createFile(www / name), nullptr) << name;
    }
    EXPECT_EQ(readFile(www / "old.txt"), "old");
    EXPECT_EQ(readFile(app.path() / "outside" / "target.txt"), "keep");
    EXPECT_EQ(fileNames(app.path() / "outside"), Calls{"target.txt"});
}

// The errno of a lock of `folder` taken in another process, 0 when it is taken.
int lockErrorInAnotherProcess(const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        errno = 0;
        const auto lock = realFileSystem().lockFolder(folder);
        ::_exit(lock ? 0 : errno == 0 ? 255 : errno & 0xff);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock is the folder's own: while it is held, the folder cannot be locked again, by another
// open (through a link to the folder as well) or by another process; once released, it can.
TEST(RealConcurrency, SecondLockOfAFolderIsRefusedUntilTheFirstIsReleased) {
    TempAppFolder app;
    const auto folder = app.path() / "log2";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory_symlink(folder, app.path() / "linked");
    {
        const auto held = realFileSystem().lockFolder(folder);
        ASSERT_NE(held, nullptr);
        for (const auto& path : {folder, app.path() / "linked"}) {
            errno = 0;
            EXPECT_EQ(realFileSystem().lockFolder(path), nullptr) << path;
            EXPECT_EQ(errno, EWOULDBLOCK) << path;
        }
        EXPECT_EQ(lockErrorInAnotherProcess(folder), EWOULDBLOCK);
    }
    EXPECT_EQ(lockErrorInAnotherProcess(folder), 0);
    EXPECT_NE(realFileSystem().lockFolder(folder), nullptr);
    EXPECT_EQ(fileNames(folder), Calls{});
}

} // namespace
} // namespace adif2trovak

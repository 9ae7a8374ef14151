// The file system of Windows with real files (run under Wine by the test command): a log open
// for reading may be deleted meanwhile, reasons without words of their own, folders known by the
// system's numbers for them.

#include "io/platform/file_system.hpp"
#include "io/platform/folder_identity.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace adif2trovak {
namespace {

using testing_support::TempAppFolder;

// A log too big to be read whole at its opening stays open while it is read, shared for its
// deletion: a logger may delete it meanwhile, and the reading goes on with the log as it was.
TEST(WindowsFaults, BigLogOpenForReadingMayBeDeletedAndIsReadAsItWas) {
    const TempAppFolder app;
    std::string log(33u << 20, ' ');
    log.replace(0, 5, "<EOH>");
    log.replace(log.size() - 5, 5, "<EOF>");
    app.write("log.adi", log);
    const auto input = realFileSystem().openRead(app.path() / "log.adi");
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(::DeleteFileW((app.path() / "log.adi").c_str())) << ::GetLastError();
    std::string read(log.size(), '\0');
    std::size_t filled = 0;
    for (std::ptrdiff_t got; filled < read.size() &&
                             (got = input->read(read.data() + filled, read.size() - filled)) > 0;) {
        filled += static_cast<std::size_t>(got);
    }
    EXPECT_EQ(filled, log.size());
    EXPECT_TRUE(read == log);
}

// A reason without words of its own is named by its number.
TEST(WindowsReasonWords, OtherCodesAreNamedByTheirNumber) {
    EXPECT_EQ(reasonText(-static_cast<int>(ERROR_NOT_READY)), "Windows error 21");
}

// A folder is known by the system's numbers for it: spellings of one folder (in other letter
// case, through a ".." on the way) have its identity, a folder not made yet is its existing
// parent and the names below it, ignoring case, and another folder has another identity.
TEST(WindowsNames, FoldersAreKnownByTheirIdentity) {
    TempAppFolder app;
    app.write("www/log1/keep.dat", "x");
    const auto log1 = folderIdentity(app.path() / "www" / "log1");
    ASSERT_TRUE(log1.has_value());
    EXPECT_EQ(log1->below, "");
    EXPECT_EQ(folderIdentity(app.path() / "WWW" / "LOG1"), log1);
    EXPECT_EQ(folderIdentity(app.path() / "www" / "log2" / ".." / "log1"), log1);

    const auto log2 = folderIdentity(app.path() / "www" / "log2");
    ASSERT_TRUE(log2.has_value());
    EXPECT_EQ(log2->below, "LOG2");
    EXPECT_EQ(folderIdentity(app.path() / "Www" / "Log2"), log2);
    EXPECT_NE(log2, log1);
    EXPECT_EQ(folderIdentity(app.path() / "www" / "log1" / "keep.dat"), std::nullopt);
}

} // namespace
} // namespace adif2trovak

// The lookup page's file in the www folder: written whole under a temporary name and renamed
// over the old page; a file of that name that this program did not write is never touched.

#include "faulty_file_system.hpp"
#include "output/lookup_page.hpp"
#include "row_names.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
using Kind = LookupPageProblem::Kind;

class LookupPageFile : public ::testing::Test {
protected:
    std::filesystem::path www() const { return m_folder.path() / "www"; }
    std::filesystem::path page() const { return www() / "index.html"; }
    void SetUp() override { std::filesystem::create_directories(www()); }

    TempAppFolder m_folder;
};

TEST_F(LookupPageFile, IsWrittenIntoAFolderWithoutOneAndLeavesNothingElse) {
    const LookupPageOptions options{.showTimes = true, .log1 = true, .log2 = false};
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), options), std::nullopt);

    const std::string written = readFile(page());
    EXPECT_EQ(written, lookupPageHtml(options));
    EXPECT_NE(written.find(kLookupPageMarker), std::string::npos);
    EXPECT_EQ(fileNames(www()), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, ReplacesAPageOfItsOwn) {
    const LookupPageOptions before{.showTimes = false, .log1 = true, .log2 = true};
    const LookupPageOptions after{.showTimes = true, .log1 = false, .log2 = true};
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), before), std::nullopt);
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), after), std::nullopt);

    EXPECT_EQ(readFile(page()), lookupPageHtml(after));
    EXPECT_EQ(fileNames(www()), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, ReplacesWhatAnEarlierWriteLeftUnderTheTemporaryName) {
    const auto temporary = lookupPageTemporaryFile(page());
    m_folder.write("www/" + pathUtf8(temporary.filename()), "<!DOCTYPE html><p>cut off");

    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), {}), std::nullopt);
    EXPECT_EQ(readFile(page()), lookupPageHtml({}));
    EXPECT_EQ(fileNames(www()), std::vector<std::string>{"index.html"});
}

// Files that stand where the page goes and that this program did not write.
struct ForeignCase {
    const char* name;
    std::string bytes;
};

const ForeignCase kForeignFiles[] = {
    {"site_home_page", "<!DOCTYPE html>\n<title>QQ9ADF</title>\n<p>Welcome to my station.\n"},
    {"empty_file", ""},
    {"names_the_program_only", "<p>My log is converted with adif2trovak.</p>\n"},
    {"marker_after_64_KiB", std::string(64 * 1024, ' ') + std::string(kLookupPageMarker)},
};

class RefusesAForeignFile : public ::testing::TestWithParam<ForeignCase> {};
INSTANTIATE_TEST_SUITE_P(LookupPageFile, RefusesAForeignFile, ::testing::ValuesIn(kForeignFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusesAForeignFile, AndLeavesItByteForByte) {
    TempAppFolder folder;
    folder.write("www/index.html", GetParam().bytes);
    const auto page = folder.path() / "www" / "index.html";

    const auto checked = checkLookupPageFile(realFileSystem(), page);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->kind, Kind::Foreign);
    EXPECT_EQ(checked->error.file, page);

    const auto refused = writeLookupPage(realFileSystem(), page, {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_EQ(readFile(page), GetParam().bytes);
    EXPECT_EQ(fileNames(folder.path() / "www"), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, RefusesAFolderOfItsName) {
    std::filesystem::create_directory(page());
    const auto refused = writeLookupPage(realFileSystem(), page(), {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_TRUE(std::filesystem::is_directory(page()));
}

#ifndef _WIN32
// A link may lead anywhere on the site, even to a page of ours: it is left as it is.
TEST_F(LookupPageFile, RefusesALinkEvenToAPageOfItsOwn) {
    const auto ours = m_folder.path() / "elsewhere.html";
    ASSERT_EQ(writeLookupPage(realFileSystem(), ours, {}), std::nullopt);
    std::filesystem::create_symlink(ours, page());

    const auto refused = writeLookupPage(realFileSystem(), page(), {.showTimes = true});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_TRUE(std::filesystem::is_symlink(page()));
    EXPECT_EQ(readFile(ours), lookupPageHtml({}));
}
#endif

// A write that fails at any step keeps the old page whole and leaves no temporary file.
struct FaultCase {
    const char* name;
    FileOp op;
    int reason; // errno
};

const FaultCase kFaults[] = {
    {"create_fails", FileOp::OpenBucket, EIO},
    {"write_fails_part_way", FileOp::Write, ENOSPC},
    {"close_fails", FileOp::Close, EIO},
    {"sync_fails", FileOp::SyncFile, EIO},
};

class KeepsTheOldPageWhen : public ::testing::TestWithParam<FaultCase> {};
INSTANTIATE_TEST_SUITE_P(LookupPageFile, KeepsTheOldPageWhen, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeepsTheOldPageWhen, AStepFails) {
    TempAppFolder folder;
    const auto www = folder.path() / "www";
    std::filesystem::create_directories(www);
    const auto page = www / "index.html";
    ASSERT_EQ(writeLookupPage(realFileSystem(), page, {}), std::nullopt);

    FaultyFileSystem faulty;
    faulty.failCall(GetParam().op, 1);
    faulty.writePartly(100);
    const auto failed = writeLookupPage(faulty, page, {.showTimes = true});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->kind, Kind::Failed);
    EXPECT_EQ(failed->error.errorNumber, GetParam().reason);
    EXPECT_EQ(readFile(page), lookupPageHtml({}));
    EXPECT_EQ(fileNames(www), std::vector<std::string>{"index.html"});
    EXPECT_EQ(faulty.openFiles(), 0);
}

// A failing read while the old page is checked: what cannot be read is not known to be ours.
TEST_F(LookupPageFile, RefusesAPageItCannotRead) {
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), {}), std::nullopt);
    FaultyFileSystem faulty;
    faulty.failCall(FileOp::Read, 1);

    const auto refused = writeLookupPage(faulty, page(), {.showTimes = true});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_EQ(refused->error.errorNumber, EIO);
    EXPECT_EQ(readFile(page()), lookupPageHtml({}));
}

TEST(LookupPageHtml, SaysWhatItOffersAndIsAscii) {
    const std::string html = lookupPageHtml({.showTimes = true, .log1 = false, .log2 = true});
    EXPECT_NE(html.find("data-times=\"yes\" data-log1=\"no\" data-log2=\"yes\""),
              std::string::npos);
    EXPECT_NE(lookupPageHtml({}).find("data-times=\"no\" data-log1=\"yes\" data-log2=\"yes\""),
              std::string::npos);
    for (const char c : html) {
        EXPECT_LT(static_cast<unsigned char>(c), 128) << "a byte beyond ASCII";
    }
    // The script never puts text into the page as markup.
    EXPECT_EQ(html.find("innerHTML"), std::string::npos);
    EXPECT_EQ(html.find("outerHTML"), std::string::npos);
    EXPECT_EQ(html.find("insertAdjacentHTML"), std::string::npos);
    EXPECT_EQ(html.find("document.write"), std::string::npos);
}

struct NameCase {
    const char* name;
    std::string_view pageName;
    bool valid;
};

constexpr NameCase kNames[] = {
    {"default", "index.html", true},
    {"other_name", "log.htm", true},
    {"beyond_ascii", "\xC3\xA4rger.html", true},
    {"empty", "", false},
    {"dot", ".", false},
    {"dot_dot", "..", false},
    {"folder", "site/index.html", false},
    {"backslash", "site\\index.html", false},
    {"control_character", "index\n.html", false},
};

class PageName : public ::testing::TestWithParam<NameCase> {};
INSTANTIATE_TEST_SUITE_P(LookupPageFile, PageName, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PageName, IsAPlainFileName) {
    EXPECT_EQ(isLookupPageName(GetParam().pageName), GetParam().valid);
}

TEST(LookupPageTemporaryFile, LiesBesideThePageAndIsNoBucketFile) {
    const std::filesystem::path page = std::filesystem::path("www") / "log.txt";
    const auto temporary = lookupPageTemporaryFile(page);
    EXPECT_EQ(temporary.parent_path(), page.parent_path());
    EXPECT_NE(temporary.filename(), page.filename());
    EXPECT_FALSE(hasTxtExtension(pathUtf8(temporary.filename())));
}

} // namespace
} // namespace adif2trovak

// The lookup page's file in the www folder: written whole under a temporary name and renamed
// over the old page; a file of that name that this program did not write is never touched.

#include "faulty_file_system.hpp"
#include "output/log_line.hpp"
#include "output/lookup_page.hpp"
#include "row_names.hpp"
#include "temp_app_folder.hpp"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using namespace testing_support;
using testing_support::PrintTo;
using Kind = LookupPageProblem::Kind;

// Builds options with only the three flags set; title and QSL link keep their defaults, and `{}`
// alone gives times off with both logs on (checked at 181).
LookupPageOptions pageOptions(bool showTimes, bool log1, bool log2) {
    LookupPageOptions options;
    options.showTimes = showTimes;
    options.log1 = log1;
    options.log2 = log2;
    return options;
}

// Each test gets a temporary folder of its own, so pages and leftover files never carry over from
// one test to the next.
class LookupPageFile : public ::testing::Test {
protected:
    std::filesystem::path www() const { return m_folder.path() / "www"; }
    std::filesystem::path page() const { return www() / "index.html"; }
    // The www folder exists before every test, so a test starts from an empty folder and can put a
    // directory or link where the page goes.
    void SetUp() override { std::filesystem::create_directories(www()); }

    TempAppFolder m_folder;
};

// A first write into an empty folder: the page must equal the generated HTML, hold the marker, and
// be the only file, so the temporary file was renamed and not left beside it.
TEST_F(LookupPageFile, IsWrittenIntoAFolderWithoutOneAndLeavesNothingElse) {
    const LookupPageOptions options = pageOptions(true, true, false);
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), options), std::nullopt);

    const std::string written = readFile(page());
    EXPECT_EQ(written, lookupPageHtml(options));
    // The marker is what a later write looks for to tell a page of its own from a foreign file.
    EXPECT_NE(written.find(kLookupPageMarker), std::string::npos);
    EXPECT_EQ(fileNames(www()), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, ReplacesAPageOfItsOwn) {
    const LookupPageOptions before = pageOptions(false, true, true);
    const LookupPageOptions after = pageOptions(true, false, true);
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), before), std::nullopt);
    // The second write finds the marker of the first page and replaces it; the folder still holds
    // one file.
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), after), std::nullopt);

    EXPECT_EQ(readFile(page()), lookupPageHtml(after));
    EXPECT_EQ(fileNames(www()), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, ReplacesWhatAnEarlierWriteLeftUnderTheTemporaryName) {
    // Simulates an interrupted earlier write: a truncated file without the marker sits under the
    // temporary name, and the next write must overwrite it rather than refuse or fail.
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

// Four foreign contents: a real home page, an empty file, text that names the program but lacks
// the marker, and a marker that first appears only after 64 KiB of spaces, which must still count
// as foreign.
const ForeignCase kForeignFiles[] = {
    {"site_home_page", "<!DOCTYPE html>\n<title>QQ9ADF</title>\n<p>Welcome to my station.\n"},
    {"empty_file", ""},
    {"names_the_program_only", "<p>My log is converted with adif2trovak.</p>\n"},
    {"marker_after_64_KiB", std::string(64 * 1024, ' ') + std::string(kLookupPageMarker)},
};

class RefusesAForeignFile : public ::testing::TestWithParam<ForeignCase> {};
// The case name becomes the test's name suffix, so each name must be letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(LookupPageFile, RefusesAForeignFile, ::testing::ValuesIn(kForeignFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusesAForeignFile, AndLeavesItByteForByte) {
    // A parameterized test cannot use the fixture, so it sets up its own folder.
    TempAppFolder folder;
    folder.write("www/index.html", GetParam().bytes);
    const auto page = folder.path() / "www" / "index.html";

    // The check alone already reports the file as foreign and names the page's path in its error.
    const auto checked = checkLookupPageFile(realFileSystem(), page);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->kind, Kind::Foreign);
    EXPECT_EQ(checked->error.file, page);

    // Writing then refuses with the same kind, leaves the bytes unchanged and leaves no temporary
    // file behind.
    const auto refused = writeLookupPage(realFileSystem(), page, {});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_EQ(readFile(page), GetParam().bytes);
    EXPECT_EQ(fileNames(folder.path() / "www"), std::vector<std::string>{"index.html"});
}

TEST_F(LookupPageFile, RefusesAFolderOfItsName) {
    // A directory under the page's name is treated like a foreign file and left in place.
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
    // A genuine page, marker included, is written outside www and linked in; the write must still
    // refuse, and the link's target keeps the default-option HTML, not the all-true options of the
    // refused write.
    ASSERT_EQ(writeLookupPage(realFileSystem(), ours, {}), std::nullopt);
    std::filesystem::create_symlink(ours, page());

    const auto refused = writeLookupPage(realFileSystem(), page(), pageOptions(true, true, true));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_TRUE(std::filesystem::is_symlink(page()));
    EXPECT_EQ(readFile(ours), lookupPageHtml({}));
}
#endif

// A write that fails at any step keeps the old page whole and leaves no temporary file.
struct FaultCase {
    const char* name;
    // Which call of the faulty file system is made to fail: creating the temporary file, writing
    // it, closing it or syncing it.
    FileOp op;
    // The errno the failed write must report for that step; it must match what the faulty file
    // system gives for that call.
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
    // A good page with default options is written first through the real file system; every check
    // below compares against it.
    ASSERT_EQ(writeLookupPage(realFileSystem(), page, {}), std::nullopt);

    FaultyFileSystem faulty;
    faulty.failCall(GetParam().op, 1);
    // Writes are only partly carried out, which is what makes the write case fail part way rather
    // than at the first byte.
    faulty.writePartly(100);
    const auto failed = writeLookupPage(faulty, page, pageOptions(true, true, true));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->kind, Kind::Failed);
    EXPECT_EQ(failed->error.errorNumber, GetParam().reason);
    // The old page is intact, the temporary file is gone and no handle was left open, whichever
    // step failed.
    EXPECT_EQ(readFile(page), lookupPageHtml({}));
    EXPECT_EQ(fileNames(www), std::vector<std::string>{"index.html"});
    EXPECT_EQ(faulty.openFiles(), 0);
}

// A failing read while the old page is checked: what cannot be read is not known to be ours.
TEST_F(LookupPageFile, RefusesAPageItCannotRead) {
    ASSERT_EQ(writeLookupPage(realFileSystem(), page(), {}), std::nullopt);
    FaultyFileSystem faulty;
    // Only the read made while checking the existing page fails; an unreadable page counts as
    // foreign, and the error carries EIO.
    faulty.failCall(FileOp::Read, 1);

    const auto refused = writeLookupPage(faulty, page(), pageOptions(true, true, true));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, Kind::Foreign);
    EXPECT_EQ(refused->error.errorNumber, EIO);
    EXPECT_EQ(readFile(page()), lookupPageHtml({}));
}

TEST(LookupPageHtml, SaysWhatItOffersAndIsAscii) {
    const std::string html = lookupPageHtml(pageOptions(true, false, true));
    // The three flags appear in the page as data attributes, written as yes or no in that order.
    EXPECT_NE(html.find("data-times=\"yes\" data-log1=\"no\" data-log2=\"yes\""),
              std::string::npos);
    EXPECT_NE(lookupPageHtml({}).find("data-times=\"no\" data-log1=\"yes\" data-log2=\"yes\""),
              std::string::npos);
    // Every byte of the page must lie below 128, so the page is pure ASCII whatever options are
    // given.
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

// Valid names are plain file names, UTF-8 bytes included; empty, dot, dot-dot, either slash kind
// and control characters are rejected.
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
    // The temporary file must share the page's folder, so the final rename stays inside one
    // folder; it must differ from the page and must not end in .txt, the extension bucket files
    // use.
    const auto temporary = lookupPageTemporaryFile(page);
    EXPECT_EQ(temporary.parent_path(), page.parent_path());
    EXPECT_NE(temporary.filename(), page.filename());
    EXPECT_FALSE(hasTxtExtension(pathUtf8(temporary.filename())));
}

// Whose log and where to ask for a card: text put into the page as text, never as markup.
TEST(LookupPageHtml, ShowsItsTitleAndQslLinkAsText) {
    LookupPageOptions options;
    // Title and link hold every character HTML escapes, to show they land as text: the title in
    // both title and h1, and the ampersand in the href as &amp;.
    options.title = "QQ9X <Island> & \"2026\"";
    options.qslUrl = "https://example.org/qsl?call=x&log=1";
    const std::string html = lookupPageHtml(options);
    const std::string title = "QQ9X &lt;Island&gt; &amp; &quot;2026&quot;";
    EXPECT_NE(html.find("<title>" + title + "</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1>" + title + "</h1>"), std::string::npos);
    EXPECT_NE(html.find("href=\"https://example.org/qsl?call=x&amp;log=1\""), std::string::npos);

    // With no title or link the page falls back to "Log lookup" and an empty href.
    const std::string plain = lookupPageHtml({});
    EXPECT_NE(plain.find("<title>Log lookup</title>"), std::string::npos);
    EXPECT_NE(plain.find("<h1>Log lookup</h1>"), std::string::npos);
    EXPECT_NE(plain.find("id=\"qsl-link\" href=\"\""), std::string::npos);
}

// A title that looks like the page's own placeholders stays as it is.
TEST(LookupPageHtml, PutsInEachValueOnce) {
    LookupPageOptions options;
    // A title that spells a placeholder must come out literally, not be replaced by the script.
    options.title = "{{script}}";
    const std::string html = lookupPageHtml(options);
    EXPECT_NE(html.find("<h1>{{script}}</h1>"), std::string::npos);
    // Searching from just past "<body>", the first "{{" must be the title's own, so no other
    // placeholder is left unreplaced in the body.
    EXPECT_EQ(html.find("{{", html.find("<body>") + 1), html.find("{{script}}</h1>"));
}

struct QslUrlCase {
    const char* name;
    std::string_view url;
    bool valid;
};

// Only http or https addresses with a host are accepted, scheme in any case; other schemes,
// relative paths, empty input, and spaces, quotes, angle brackets or control characters are
// refused.
constexpr QslUrlCase kQslUrls[] = {
    {"https", "https://example.org/qsl", true},
    {"http_with_query", "http://example.org/qsl.php?call=QQ9X&mode=oqrs", true},
    {"scheme_in_capitals", "HTTPS://example.org/", true},
    {"host_only", "https://example.org", true},
    {"javascript", "javascript:alert(1)", false},
    {"data", "data:text/html,<p>x", false},
    {"mail", "mailto:qsl@example.org", false},
    {"no_scheme", "example.org/qsl", false},
    {"relative", "/qsl.html", false},
    {"no_host", "https://", false},
    {"no_host_but_path", "https:///qsl", false},
    {"space", "https://example.org/my qsl", false},
    {"quote", "https://example.org/\"onmouseover=\"x", false},
    {"angle_bracket", "https://example.org/<b>", false},
    {"control_character", "https://example.org/\nqsl", false},
    {"empty", "", false},
};

class QslUrl : public ::testing::TestWithParam<QslUrlCase> {};
INSTANTIATE_TEST_SUITE_P(LookupPageHtml, QslUrl, ::testing::ValuesIn(kQslUrls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(QslUrl, IsAnHttpOrHttpsAddress) {
    EXPECT_EQ(isLookupPageQslUrl(GetParam().url), GetParam().valid);
}

// The page's reading of a line: the columns that its script gets, placed as the script places
// them (a column narrower than it may show takes what the line has beyond its shortest length).
struct PageColumn {
    // The entry name the column shows, as it appears in the page's data.
    std::string tag;
    // The widest the column can grow.
    std::size_t count;
    // The column's shortest width.
    std::size_t least;
    // The spaces that must follow the column.
    std::size_t spaces;
};

// Reads the data-columns attribute back out of the HTML, undoes the &quot; escaping and collects
// each layout's columns under its one-digit key, such as "1" or "2".
std::map<std::string, std::vector<PageColumn>> pageColumns(const std::string& html) {
    const std::string attribute = "data-columns=\"";
    const std::size_t start = html.find(attribute) + attribute.size();
    std::string json = html.substr(start, html.find('"', start) - start);
    // Each pass replaces the first remaining &quot;, so the loop ends once none is left.
    for (std::size_t at = json.find("&quot;"); at != std::string::npos; at = json.find("&quot;")) {
        json.replace(at, 6, "\"");
    }
    std::map<std::string, std::vector<PageColumn>> layouts;
    // A layout is a one-digit key followed by an array; the array holds no ']' of its own, so
    // [^\]]* takes the whole of it.
    const std::regex layout(R"re("(\d)":\[([^\]]*)\])re");
    const std::regex column(R"re(\{"tag":"(\w+)","count":(\d+),"least":(\d+),"spaces":(\d+)\})re");
    for (std::sregex_iterator it(json.begin(), json.end(), layout), end; it != end; ++it) {
        const std::string columns = (*it)[2];
        for (std::sregex_iterator c(columns.begin(), columns.end(), column); c != end; ++c) {
            layouts[(*it)[1]].push_back(
                {(*c)[1], std::stoul((*c)[2]), std::stoul((*c)[3]), std::stoul((*c)[4])});
        }
    }
    return layouts;
}

std::map<std::string, std::string> readLine(const std::vector<PageColumn>& columns,
                                            const std::string& line) {
    // Sums every column's shortest width and trailing spaces; whatever the line holds beyond that
    // sum is spread over the columns that can grow.
    std::size_t least = 0;
    for (const PageColumn& column : columns) {
        least += column.least + column.spaces;
    }
    std::size_t extra = line.size() - least;
    std::size_t start = 0;
    std::map<std::string, std::string> values;
    for (const PageColumn& column : columns) {
        // Extra width goes from left to right, each column taking up to count minus least.
        // Example: columns (count 12, least 10, 1 space) and (count 5, least 5, 0 spaces) need 16;
        // an 18-character line gives the first column 12 and the second 5.
        const std::size_t width = column.least + std::min(extra, column.count - column.least);
        extra -= width - column.least;
        values[column.tag] = line.substr(start, width);
        // The separator after each column must be spaces only.
        EXPECT_EQ(line.substr(start + width, column.spaces), std::string(column.spaces, ' '))
            << "behind " << column.tag << " in '" << line << "'";
        start += width + column.spaces;
    }
    // The columns must use up the whole line, no more and no less.
    EXPECT_EQ(start, line.size()) << line;
    return values;
}

// What a column shows of an entry: its first characters, filled with spaces to the column.
std::string shown(std::string_view value, std::size_t width) {
    // Cuts the value to the width, then pads it with spaces; "QQ1ABCDEFG/P" at width 10 gives
    // "QQ1ABCDEFG", and an empty value gives ten spaces.
    std::string text(value.substr(0, width));
    text.resize(width, ' ');
    return text;
}

// Records whose lines the page must read back: short values, values cut by their column, and
// single calls of 10, 11 and 12 or more characters, which widen LOG2's line.
struct LineCase {
    const char* name;
    std::string_view call;
    std::string_view soloCall;
    std::string_view qslVia;
};

// Calls of different lengths test the cutting and padding of values, and single calls of 10, 11,
// 12 and 14 characters test LOG2's widening solo column.
constexpr LineCase kLines[] = {
    {"worked_example", "SV8/QQ7ZZZ", "QQ7ZZZ", "QQ1AA"},
    {"empty_values", "", "", ""},
    {"single_call_of_10", "QQ1ABCDEFG/P", "QQ1ABCDEFG", "QQ1AAAAAAAAAAAA"},
    {"single_call_of_11", "DL/QQ1ABCDEFGH", "QQ1ABCDEFGH", "VIA"},
    {"single_call_of_12", "QQ1ABCDEFGHI", "QQ1ABCDEFGHI", "QQ2B"},
    {"single_call_of_14", "QQ1ABCDEFGHIJK/M", "QQ1ABCDEFGHIJK", "QQ2B"},
};

class PageReadsTheLine : public ::testing::TestWithParam<LineCase> {};
INSTANTIATE_TEST_SUITE_P(LookupPageHtml, PageReadsTheLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PageReadsTheLine, AtTheColumnsItWasWrittenBy) {
    QsoRecord record;
    ModuliLettura(record);
    record.value(entry::Call) = GetParam().call;
    record.value(entry::SoloCall) = GetParam().soloCall;
    record.value(entry::QslVia) = GetParam().qslVia;
    // The fixed values also cover cutting and padding: "OLIVIA" comes back as "OLIVI", "1.8" as
    // "1.8" plus two spaces, and "5" as "5" plus two spaces.
    record.value(entry::QsoDate) = "30/05/02 14:25";
    record.value(entry::Band) = "1.8";
    record.value(entry::Mode) = "OLIVIA";
    record.value(entry::RstRcvd) = "-10";
    record.value(entry::RstSent) = "5";
    record.value(entry::QslSent) = "Y";
    // The default page must describe exactly two layouts, one for each log.
    const auto layouts = pageColumns(lookupPageHtml({}));
    ASSERT_EQ(layouts.size(), 2u);

    for (const auto& [name, layout] :
         {std::pair{"1", Layout::Log1}, std::pair{"2", Layout::Log2}}) {
        SCOPED_TRACE(std::string("LOG") + name);
        std::string line;
        // Each layout's line is produced by the real log writer and read back using the page's own
        // column data, so the writer and the page are checked against each other.
        appendLogLine(record, layout, line);
        const auto values = readLine(layouts.at(name), line);
        // LOG2's solo column takes the call's length between 10 and 12: 14 characters give 12, 11
        // give 11, an empty call gives 10. LOG1 always uses 10.
        const std::size_t soloWidth =
            layout == Layout::Log2 ? std::clamp<std::size_t>(GetParam().soloCall.size(), 10, 12)
                                   : 10;
        EXPECT_EQ(values.at("QSO_DATE"), "30/05/02 14:25");
        EXPECT_EQ(values.at("BAND"), "1.8  ");
        EXPECT_EQ(values.at("MODE"), "OLIVI");
        EXPECT_EQ(values.at("RST_RCVD"), "-10");
        EXPECT_EQ(values.at("RST_SENT"), "5  ");
        EXPECT_EQ(values.at("QSL_SENT"), "Y");
        // The call column is 12 wide in LOG1 and 10 in LOG2.
        EXPECT_EQ(values.at("CALL"), shown(GetParam().call, layout == Layout::Log1 ? 12 : 10));
        EXPECT_EQ(values.at("SOLOCALL"), shown(GetParam().soloCall, soloWidth));
        EXPECT_EQ(values.at("QSL_VIA"), shown(GetParam().qslVia, 10));
    }
}

} // namespace
} // namespace adif2trovak

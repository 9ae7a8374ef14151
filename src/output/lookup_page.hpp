#pragma once

// The lookup page of a published log: one HTML file in the www folder, beside log1 and log2, in
// which a visitor types a call sign and sees that call's contacts. The page reads the one bucket
// file that the call's first character names and cuts its lines at the columns of the LOG1 and
// LOG2 layouts; it loads nothing else.

#include "io/platform/file_system.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// What the lookup page offers its visitors.
struct LookupPageOptions {
    bool showTimes = false; // a time column beside the date (hidden unless asked for)
    bool log1 = true;       // www/log1 is there: calls are looked up by their single call
    bool log2 = true;       // www/log2 is there: calls are looked up as logged
    std::string title;      // whose log (UTF-8), heading and tab title; kDefaultLookupPageTitle
                            // when empty
    std::string qslUrl;     // where to ask for a QSL card (isLookupPageQslUrl), none when empty
};

/// The page's heading and tab title when the options give none.
inline constexpr std::string_view kDefaultLookupPageTitle = "Log lookup";

/// Whether `url` may be the page's QSL link: an http or https address with a host, and no
/// space, control character, quote, angle bracket, backslash or backquote in it.
bool isLookupPageQslUrl(std::string_view url);

/// The columns of the LOG1 and LOG2 lines as the page's script reads them, from the table that
/// writeLogLine composes the lines by: JSON {"1":[...],"2":[...]} with per column the tag of
/// its entry, the most characters it shows (count), the narrowest it is (least) and the spaces
/// behind it.
std::string lineColumnsJson();

/// The page's file name when none is given.
inline constexpr std::string_view kDefaultLookupPageName = "index.html";

/// The text in the head of every lookup page that tells this program's pages from other files
/// of the same name.
inline constexpr std::string_view kLookupPageMarker =
    "<meta name=\"generator\" content=\"adif2trovak lookup page\">";

/// The whole page: HTML in UTF-8 (ASCII but for the title) with its style and script inside, for
/// `options`. It holds no text of any log; what it shows of a bucket file it puts on the screen
/// as text, never as markup. Its HTML, style and script are the files of lookup_page/, built in.
std::string lookupPageHtml(const LookupPageOptions& options);

/// Whether `name` (UTF-8) can name a page in the www folder: a plain file name, not empty, not
/// "." or "..", with no '/' or '\\' and no control character.
bool isLookupPageName(std::string_view name);

/// The name under which a page is written before it replaces `pageFile`: in the same folder, so
/// that the rename is one step of the file system, and not ending in ".txt".
std::filesystem::path lookupPageTemporaryFile(const std::filesystem::path& pageFile);

/// Why a lookup page cannot be written at a path.
struct LookupPageProblem {
    enum class Kind {
        Foreign, // something that this program did not write has the name; it is left alone
        Failed,  // the page could not be written; `error` says where and why
    };
    Kind kind = Kind::Failed;
    FileError error; // the file, and the system's reason when there is one (0 otherwise)
};

/// Whether a lookup page may be written at `pageFile`: nothing when no entry has that name or
/// when it is a page of this program (a regular file, not a link, with kLookupPageMarker in its
/// first 64 KiB). Anything else (another file, a link, a folder, a file that cannot be read) is
/// Foreign. Never throws a file-system error.
std::optional<LookupPageProblem> checkLookupPageFile(FileSystem& fileSystem,
                                                     const std::filesystem::path& pageFile);

/// Writes the page for `options` at `pageFile`, unless checkLookupPageFile refuses it: the page
/// is written whole under lookupPageTemporaryFile and then renamed over `pageFile`, so a visitor
/// gets either the old page or the new one, never part of one; it is synced to the device before
/// the rename, and the folder after it, so a power cut finds one of them too. Whatever fails, the
/// temporary file is gone afterwards and `pageFile` is as it was. Never throws a file-system error.
std::optional<LookupPageProblem> writeLookupPage(FileSystem& fileSystem,
                                                 const std::filesystem::path& pageFile,
                                                 const LookupPageOptions& options);

} // namespace adif2trovak

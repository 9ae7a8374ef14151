// Wildcards of the Windows command line, expanded with the system's folder listing.

#include "cli/windows_arguments.hpp"

#include "cli/options.hpp"
#include "io/text/code_page.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <windows.h>

namespace adif2trovak {

namespace {

// Backslash and slash both end a part, so paths typed with either separator are split in the same
// way.
bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Only "*" and "?" make a pattern; every other character, brackets included, is taken literally.
bool hasWildcard(std::wstring_view text) {
    return text.find_first_of(L"*?") != std::wstring_view::npos;
}

// The length of the part of `path` that is never a pattern: "\\?\C:\", "\\?\UNC\host\share\",
// "\\host\share\", "C:\", "C:" or "\".
std::size_t rootLength(std::wstring_view path) {
    // afterParts moves past `parts` separator-ended parts, starting at `from`, and stops at the
    // end of the path. For example, in "\\host\share\x" starting at 2 with two parts, it returns
    // 13, just past "share\".
    const auto afterParts = [&](std::size_t from, int parts) {
        std::size_t i = from;
        for (int part = 0; part < parts && i < path.size(); ++part) {
            while (i < path.size() && !isSeparator(path[i])) {
                ++i;
            }
            if (i < path.size()) {
                ++i;
            }
        }
        return i;
    };
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
        (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3])) {
        // A device path: "\\?\C:\" or "\\?\UNC\host\share\".
        const std::wstring_view rest = path.substr(4);
        const bool unc = rest.size() >= 4 &&
                         ::CompareStringOrdinal(rest.data(), 3, L"UNC", 3, TRUE) == CSTR_EQUAL &&
                         isSeparator(rest[3]);
        // A device path keeps one part after its prefix, or three (UNC, host, share) when it is a
        // UNC path.
        return afterParts(4, unc ? 3 : 1);
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        return afterParts(2, 2);
    }
    std::size_t length = 0;
    // For example, "C:foo" gives 2, "C:\foo" gives 3, "\foo" gives 1, and a plain relative name
    // gives 0.
    if (path.size() >= 2 && path[1] == L':') {
        length = 2;
    }
    if (length < path.size() && isSeparator(path[length])) {
        ++length;
    }
    return length;
}

std::wstring upperCase(std::wstring_view text) {
    std::wstring upper(text);
    if (!upper.empty()) {
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    }
    return upper;
}

// Whether `name` matches `pattern` (both upper-case): "*" any run, "?" one character (a
// surrogate pair is one).
bool matches(std::wstring_view pattern, std::wstring_view name) {
    // starP and starN remember the last "*" and the name position it began to cover. On a
    // mismatch, that star takes one more character and matching resumes after it. For example,
    // with "A*C" and "ABC": A matches, the star is recorded at n=1, C fails against B, the star is
    // extended so that n=2, and then C matches.
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> starP;
    std::size_t starN = 0;
    // A high surrogate followed by a low surrogate advances by two units, both for "?" and when a
    // star is extended.
    const auto characterLength = [&](std::size_t at) -> std::size_t {
        return at + 1 < name.size() && IS_HIGH_SURROGATE(name[at]) && IS_LOW_SURROGATE(name[at + 1])
                   ? 2
                   : 1;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == L'?') {
            ++p;
            n += characterLength(n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP) {
            p = *starP + 1;
            starN += characterLength(starN);
            n = starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match an empty remainder, so "LOG*" matches "LOG".
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

// Whether the name of a folder entry matches one part of a pattern.
bool nameMatches(std::wstring_view pattern, std::wstring_view name) {
    // Both sides are upper-cased with the system's case mapping, so matching ignores case.
    const std::wstring upperPattern = upperCase(pattern);
    const std::wstring upperName = upperCase(name);
    if (matches(upperPattern, upperName)) {
        return true;
    }
    // As cmd's own "dir log.*" lists "log": the dot before a last "*" may stand at the end.
    return upperPattern.ends_with(L".*") && upperName.find(L'.') == std::wstring::npos &&
           matches(upperPattern, upperName + L".");
}

// The names in `folder` (a path prefix, empty for the working directory, ending in a
// separator otherwise) that match `pattern`: folders or files only, sorted by name.
std::vector<std::wstring> matchingNames(const std::wstring& folder, std::wstring_view pattern,
                                        bool folders) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    // Every entry of the folder is listed and then filtered with nameMatches; the system's search
    // is given only "*".
    const std::wstring search = folder + L"*";
    const HANDLE find = ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed yields no names, the same result as a folder with no match.
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Parts before a separator match only folders, while the last part matches only entries
        // that are not folders.
        if (name != L"." && name != L".." && isFolder == folders && nameMatches(pattern, name)) {
            names.emplace_back(name);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    // Names are ordered ordinally without regard to case, and exact order breaks ties, so
    // "log.adi" and "LOG.adi" always sort the same way.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int order = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                 static_cast<int>(b.size()), TRUE);
        return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
    });
    return names;
}

// The paths that `pattern` names, level by level; the separators are kept as typed.
std::vector<std::wstring> expandPattern(std::wstring_view pattern) {
    const std::size_t root = rootLength(pattern);
    // Expansion starts with the root as the only prefix. Each level replaces every prefix with its
    // extensions, and the loop stops once no prefix is left.
    std::vector<std::wstring> found{std::wstring(pattern.substr(0, root))};
    std::size_t start = root;
    while (start < pattern.size() && !found.empty()) {
        std::size_t end = start;
        while (end < pattern.size() && !isSeparator(pattern[end])) {
            ++end;
        }
        const std::wstring_view part = pattern.substr(start, end - start);
        const bool last = end == pattern.size();
        const std::wstring_view separator = last ? std::wstring_view() : pattern.substr(end, 1);
        std::vector<std::wstring> next;
        for (const std::wstring& folder : found) {
            if (!hasWildcard(part)) {
                // A literal part is appended without checking that it exists; the filter after the
                // loop removes paths that do not exist.
                next.push_back(folder + std::wstring(part) + std::wstring(separator));
                continue;
            }
            for (const std::wstring& name : matchingNames(folder, part, !last)) {
                next.push_back(folder + name + std::wstring(separator));
            }
        }
        found = std::move(next);
        start = end + 1;
    }
    // A name without wildcards behind a folder's wildcard ("*\log.adi") is there in some of
    // the folders only.
    std::erase_if(found, [](const std::wstring& path) {
        // Only paths that exist and are not folders are kept.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES ||
               (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    });
    return found;
}

std::string utf8(const std::wstring& text) {
    return pathUtf8(std::filesystem::path(text));
}

} // namespace

ShellArguments expandShellArguments(const std::vector<std::wstring>& args) {
    ShellArguments result;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        // An argument of at least two characters that begins with '-' is an option until "--" has
        // been seen; a lone "-" is not an option.
        const bool isOption = !optionsEnded && arg.size() >= 2 && arg[0] == L'-';
        if (isOption || (!optionsEnded && arg == L"/?")) {
            result.args.push_back(arg == L"/?" ? std::string("--help") : utf8(arg));
            optionsEnded = arg == L"--";
            const OptionSpec* option = findOption(utf8(arg));
            const bool valueFollows = option != nullptr && option->takesValue();
            // The value of an option that takes one is passed on as typed, so wildcards in it are
            // never expanded.
            if (valueFollows && i + 1 < args.size()) {
                result.args.push_back(utf8(args[++i]));
            }
            continue;
        }
        const std::size_t root = rootLength(arg);
        // A "?" inside the root, such as in "\\?\C:\", is not a wildcard; only the rest of the
        // argument is checked.
        if (!hasWildcard(std::wstring_view(arg).substr(root))) {
            result.args.push_back(utf8(arg));
            continue;
        }
        const std::vector<std::wstring> paths = expandPattern(arg);
        if (paths.empty()) {
            // A pattern with no match is reported through `unmatched` and adds no argument.
            result.unmatched.push_back(utf8(arg));
        }
        for (const std::wstring& path : paths) {
            const bool readsAsOption = !optionsEnded && path.size() >= 2 && path[0] == L'-';
            // A found path that begins with '-' is prefixed with ".\", so that it is not read as
            // an option; this is done only while options have not been ended.
            result.args.push_back(utf8(readsAsOption ? L".\\" + path : path));
        }
    }
    return result;
}

} // namespace adif2trovak

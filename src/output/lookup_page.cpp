#include "output/lookup_page.hpp"

#include "io/text/ascii.hpp"
#include "output/log_line.hpp"
#include "output/lookup_page_text.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace adif2trovak {

namespace {

constexpr auto npos = std::string_view::npos;

constexpr std::size_t kMarkerSearchBytes = 64 * 1024;

// The errno value of a file-system error, 0 when it has none.
int errnoOf(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    return condition.category() == std::generic_category() ? condition.value() : 0;
}

LookupPageProblem problem(LookupPageProblem::Kind kind, std::filesystem::path file, int reason) {
    return {kind, FileError{std::move(file), reason}};
}

// Text as HTML shows it, in an element or an attribute.
std::string pageText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string lineColumnsJson() {
    std::string json = "{";
    for (const Layout layout : {Layout::Log1, Layout::Log2}) {
        json += layout == Layout::Log1 ? "\"1\":[" : ",\"2\":[";
        const char* separator = "";
        for (const LineColumn& column : lineColumns(layout)) {
            json.append(separator).append("{\"tag\":\"");
            json.append(kCatalogue[static_cast<std::size_t>(column.entry - 1)].name);
            json.append("\",\"count\":").append(std::to_string(column.count));
            json.append(",\"least\":").append(std::to_string(leastWidth(column)));
            json.append(",\"spaces\":").append(std::to_string(column.spaces)).append("}");
            separator = ",";
        }
        json += "]";
    }
    return json + "}";
}

bool isLookupPageQslUrl(std::string_view url) {
    const auto startsWith = [&](std::string_view scheme) {
        return url.size() >= scheme.size() && equalsNoCase(url.substr(0, scheme.size()), scheme);
    };
    const std::size_t schemeEnd = startsWith("https://") ? 8 : startsWith("http://") ? 7 : npos;
    if (schemeEnd == npos) {
        return false;
    }
    // A host, then nothing that would end the address in a page or a shell: no space, control
    // character, quote, angle bracket or backslash.
    if (url.size() == schemeEnd || url[schemeEnd] == '/' || url[schemeEnd] == '?' ||
        url[schemeEnd] == '#') {
        return false;
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127 || std::string_view("\"<>\\`").find(c) != npos) {
            return false;
        }
    }
    return true;
}

std::string lookupPageHtml(const LookupPageOptions& options) {
    const auto flag = [](bool on) { return std::string(on ? "yes" : "no"); };
    const std::string title =
        pageText(options.title.empty() ? kDefaultLookupPageTitle : options.title);
    const std::pair<std::string_view, std::string> values[] = {
        {"marker", std::string(kLookupPageMarker)},
        {"title", title},
        {"style", std::string(kLookupPageStyle)},
        {"times", flag(options.showTimes)},
        {"log1", flag(options.log1)},
        {"log2", flag(options.log2)},
        {"columns", pageText(lineColumnsJson())},
        {"qslUrl", pageText(options.qslUrl)},
        {"script", std::string(kLookupPageScript)},
    };
    // Each {{name}} of the page's HTML stands for its value; what is put in is not looked at
    // again, so a title or a script holding "{{" stays as it is.
    std::string html;
    std::string_view rest = kLookupPageHtml;
    for (std::size_t open = rest.find("{{"); open != npos; open = rest.find("{{")) {
        const std::size_t close = rest.find("}}", open);
        const std::string_view name = rest.substr(open + 2, close - open - 2);
        html.append(rest.substr(0, open));
        for (const auto& [placeholder, value] : values) {
            if (placeholder == name) {
                html.append(value);
            }
        }
        rest.remove_prefix(close + 2);
    }
    return html.append(rest);
}

bool isLookupPageName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 32 || byte == 127) {
            return false;
        }
    }
    return true;
}

std::filesystem::path lookupPageTemporaryFile(const std::filesystem::path& pageFile) {
    std::filesystem::path name = ".";
    name += pageFile.filename();
    name += ".adif2trovak-new";
    return pageFile.parent_path() / name;
}

std::optional<LookupPageProblem> checkLookupPageFile(FileSystem& fileSystem,
                                                     const std::filesystem::path& pageFile) {
    using Kind = LookupPageProblem::Kind;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(pageFile, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        return problem(Kind::Foreign, pageFile, errnoOf(error));
    }
    // A link may lead to anything on the site; a page of this program is never a link.
    if (status.type() != std::filesystem::file_type::regular) {
        return problem(Kind::Foreign, pageFile, 0);
    }
    errno = 0;
    const auto input = fileSystem.openRead(pageFile);
    if (!input) {
        return problem(Kind::Foreign, pageFile, errno);
    }
    std::string start(kMarkerSearchBytes, '\0');
    std::size_t have = 0;
    while (have < start.size()) {
        errno = 0;
        const auto got = input->read(start.data() + have, start.size() - have);
        if (got < 0) {
            return problem(Kind::Foreign, pageFile, errno);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    start.resize(have);
    if (start.find(kLookupPageMarker) == std::string::npos) {
        return problem(Kind::Foreign, pageFile, 0);
    }
    return std::nullopt;
}

std::optional<LookupPageProblem> writeLookupPage(FileSystem& fileSystem,
                                                 const std::filesystem::path& pageFile,
                                                 const LookupPageOptions& options) {
    using Kind = LookupPageProblem::Kind;
    if (auto refused = checkLookupPageFile(fileSystem, pageFile)) {
        return refused;
    }
    const auto temporary = lookupPageTemporaryFile(pageFile);
    // What a page cut off by a crash or a power cut left behind under the temporary name; a
    // folder of that name stays, and the create below fails on it.
    (void)fileSystem.removeName(temporary);
    errno = 0;
    auto file = fileSystem.createFile(temporary);
    if (!file) {
        return problem(Kind::Failed, temporary, errno);
    }
    const std::string html = lookupPageHtml(options);
    errno = 0;
    // On the device before it takes the page's name, so that a power cut finds the old page
    // or the new one, never an empty file.
    const bool written = file->write(html.data(), html.size()) == html.size() && file->sync();
    int reason = errno;
    errno = 0;
    const bool closed = file->close();
    if (written && !closed) {
        reason = errno;
    }
    file.reset();
    if (written && closed) {
        const auto renamed = fileSystem.renameFile(temporary, pageFile);
        if (!renamed) {
            (void)fileSystem.syncFolderNames(pageFile.parent_path());
            return std::nullopt;
        }
        (void)fileSystem.removeName(temporary);
        return problem(Kind::Failed, pageFile, renamed.value());
    }
    (void)fileSystem.removeName(temporary);
    return problem(Kind::Failed, temporary, reason);
}

} // namespace adif2trovak

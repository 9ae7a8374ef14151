/*
 * Plans where the exports of one command line write and rejects plans that would collide.
 * planDestinations takes each FILE's app folder in order, then the output folder of each layout
 * below it. It compares each new destination with every earlier one through sharedFolder, and the
 * first conflict ends the plan with its message. Folders count as one by their identity when both
 * have one, and by path otherwise. needsDir turns away standard input and files among /dev, /proc
 * and /sys unless --dir names a folder.
 */
#include "cli/destinations.hpp"

#include "cli/escaping.hpp"
#include "io/platform/file_system.hpp"
#include "run/exporter.hpp"

#include <system_error>

namespace adif2trovak {

namespace {

// One output folder that an export of a FILE writes.
struct Destination {
    std::size_t fileIndex;
    std::filesystem::path folder;
    std::optional<FolderIdentity> identity;
};

// Why two exports of one command line would write one folder, or nothing when they would not.
std::optional<std::string> sharedFolder(const Destination& first, const Destination& second,
                                        const Options& options,
                                        const std::vector<std::filesystem::path>& appFolders) {
    const std::filesystem::path& firstApp = appFolders[first.fileIndex];
    const std::filesystem::path& secondApp = appFolders[second.fileIndex];
    // When either identity is missing, the two paths are compared as they are.
    const bool oneFolder = first.identity && second.identity ? *first.identity == *second.identity
                                                             : first.folder == second.folder;
    // This is checked before any folder comparison, so two FILEs with one app folder are refused
    // even when their layouts differ.
    if (first.fileIndex != second.fileIndex && firstApp == secondApp) {
        return quoted(options.files[first.fileIndex]) + " and " +
               quoted(options.files[second.fileIndex]) + " would both write below " +
               quoted(firstApp / "www") + "; give one at a time";
    }
    if (!oneFolder) {
        return std::nullopt;
    }
    // Within one FILE, its layouts' folders differ by path, so one folder here means a link joins
    // them.
    if (first.fileIndex == second.fileIndex) {
        return quoted(first.folder) + " and " + quoted(second.folder) +
               " are one folder (through a link): the LOG2 files would replace the LOG1 files; "
               "give one --layout";
    }
    return quoted(options.files[first.fileIndex]) + " and " +
           quoted(options.files[second.fileIndex]) +
           " would both write into one folder: " + quoted(first.folder) + " and " +
           quoted(second.folder) + " are the same (through a link); give one at a time";
}

// Whether `folder` (absolute) is /dev, /proc or /sys or lies below one: the system's own
// folders, where no bucket file may go.
bool isSystemFolder(const std::filesystem::path& folder) {
    if (folder.has_root_name()) {
        return false; // a drive or share of Windows, where these names mean nothing
    }
    // For an absolute POSIX path, begin() is the root directory, so the next element is the first
    // name: "/proc/1" gives "proc". The has_root_directory test comes first, so a relative path is
    // never read through this element.
    const auto first = std::next(folder.begin());
    return folder.has_root_directory() && first != folder.end() &&
           (*first == "dev" || *first == "proc" || *first == "sys");
}

} // namespace

bool isStandardInput(const std::filesystem::path& file) {
    return file == "-";
}

bool isStream(const std::filesystem::path& file) {
    if (isStandardInput(file)) {
        return true;
    }
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    using Type = std::filesystem::file_type;
    // A missing file, or one whose status cannot be read, counts as no stream.
    return !error && type != Type::regular && type != Type::directory && type != Type::not_found;
}

std::filesystem::path appFolderOf(const std::filesystem::path& file,
                                  const std::optional<std::filesystem::path>& folder) {
    // With --dir, the folder itself is the app folder; otherwise the folder that holds the file
    // is.
    auto absolute = absolutePath(folder ? *folder : file);
    if (!folder) {
        absolute = absolute.parent_path();
    }
    std::error_code error;
    const auto real = std::filesystem::weakly_canonical(absolute, error);
    // weakly_canonical resolves links in the part that exists; if it fails, the absolute path is
    // used unchanged.
    return error ? absolute : real;
}

std::optional<std::string> needsDir(const std::filesystem::path& file, const Options& options) {
    if (options.folder) {
        return std::nullopt;
    }
    if (isStandardInput(file)) {
        return std::string("standard input ('-') has no folder: give the folder to write below "
                           "with --dir FOLDER");
    }
    std::error_code error;
    const auto absolute = std::filesystem::absolute(file, error).parent_path();
    // Both the path as written and the resolved folder are tested, so /dev/stdin (parent /dev) is
    // caught, and so is a link that leads into /proc.
    if (isSystemFolder(absolute) || isSystemFolder(appFolderOf(file, options.folder))) {
        return quoted(file) + " lies in a folder of the system: give the folder to write below "
                              "with --dir FOLDER";
    }
    return std::nullopt;
}

Destinations planDestinations(const Options& options) {
    Destinations planned;
    std::vector<Destination> destinations;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        planned.appFolders.push_back(appFolderOf(options.files[i], options.folder));
        for (const Layout layout : options.layouts) {
            const auto folder = outputFolder(planned.appFolders.back(), layout);
            // The folder's identity is read here, while planning, before any export writes.
            const Destination added{i, folder, folderIdentity(folder)};
            for (const Destination& earlier : destinations) {
                // Each pair of destinations is compared once, the earlier one first, and the first
                // message found is kept.
                if (auto why = sharedFolder(earlier, added, options, planned.appFolders)) {
                    planned.usageError = std::move(why);
                    return planned;
                }
            }
            destinations.push_back(added);
        }
    }
    return planned;
}

} // namespace adif2trovak

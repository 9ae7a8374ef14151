#include "output/old_files.hpp"

#include "io/platform/stop_signals.hpp"
#include "io/text/code_page.hpp"

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace adif2trovak {

namespace {

// An entry of the output folder that goes: its name, whether it is a plain file, and whether it
// has moved into the hidden folder.
struct OldFile {
    std::string name;
    bool plain = false;
    bool moved = false;
};

// Whether a step failed because the device is full: a folder cannot be made there, and on some
// file systems a name cannot move into a new folder either, while files still go.
bool deviceFull(int reason) {
#ifdef EDQUOT // a user's quota; Windows tells a full disk alone
    if (reason == EDQUOT) {
        return true;
    }
#endif
    return reason == ENOSPC;
}

std::filesystem::path pathIn(const std::filesystem::path& folder, std::string_view name) {
    return folder / utf8Path(name);
}

// Whether the entry is a hidden folder that a deletion left behind (never a link to one).
bool isLeftover(const FolderEntry& entry) {
    return entry.folder && !entry.link && entry.name.starts_with(kOldFilesPrefix);
}

// Removes the hidden folder `name` of `dir` that a deletion whose process was killed left
// behind, when it holds nothing but files and links (deleted as links, never followed).
void clearLeftover(FolderHandle& dir, const std::string& name) {
    std::error_code error;
    const auto leftover = dir.openFolder(name, error);
    std::vector<FolderEntry> entries;
    if (!leftover || leftover->list(entries)) {
        return;
    }
    for (const auto& entry : entries) {
        if (entry.folder) {
            return;
        }
    }
    for (const auto& entry : entries) {
        (void)leftover->remove(entry.name);
    }
    (void)dir.removeFolder(name);
}

// Deletes the entry `file` of `dir`, holding a plain file open in `held` when that is given, so
// that its contents are freed only when that goes. The reason when it cannot be deleted.
std::error_code deleteEntry(FolderHandle& dir, const OldFile& file,
                            std::vector<std::unique_ptr<HeldFile>>* held) {
    // Only a plain file is held open: opening anything else may do more than read.
    std::unique_ptr<HeldFile> contents;
    if (held != nullptr && file.plain) {
        contents = dir.hold(file.name);
    }
    if (const auto error = dir.remove(file.name)) {
        return error;
    }
    if (contents) {
        held->push_back(std::move(contents));
    }
    return {};
}

// Deletes `doomed` where no folder can be made to move them into: first each is checked
// against what the system decides a deletion by, and only when every one passes are they
// deleted.
std::optional<FileError> deleteChecked(FolderHandle& dir, const std::filesystem::path& folder,
                                       const std::vector<OldFile>& doomed,
                                       std::vector<std::unique_ptr<HeldFile>>* held,
                                       const std::atomic<int>* stopRequest) {
    for (const auto& file : doomed) {
        if (stopAsked(stopRequest)) {
            return FileError{folder, EINTR};
        }
        if (const auto refused = dir.mayRemove(file.name)) {
            return FileError{pathIn(folder, file.name), refused.value()};
        }
    }
    std::optional<FileError> failure;
    for (const auto& file : doomed) {
        const auto error = deleteEntry(dir, file, held);
        if (error && error.value() != ENOENT && !failure) {
            failure = FileError{pathIn(folder, file.name), error.value()};
        }
    }
    return failure;
}

// Deletes the ".txt" entries of `folder` that are not folders, all or none: they first move
// into a hidden folder of our own, so that one that cannot go (an immutable file, a folder the
// user may not write, another user's file in a sticky folder, a file another program holds)
// leaves every one where it was. With `held`, a plain file is held open before its name goes.
std::optional<FileError> deleteTxt(FileSystem& fileSystem, const std::filesystem::path& folder,
                                   std::vector<std::unique_ptr<HeldFile>>* held,
                                   const std::atomic<int>* stopRequest) {
    const FileError stopped{folder, EINTR};
    // Only the folder whose way was checked: a link swapped in on the way since then is judged
    // again, never followed blindly; every step after goes through this handle.
    std::error_code error;
    const auto dir = fileSystem.openFolder(folder, error);
    std::vector<FolderEntry> entries;
    // The names are read first: a folder changed while it is listed may skip entries.
    if (!dir || (error = dir->list(entries))) {
        return FileError{folder, error.value()};
    }
    std::vector<OldFile> doomed;
    std::optional<FileError> readOnly;
    for (const auto& entry : entries) {
        if (stopAsked(stopRequest)) {
            return stopped;
        }
        // A link is deleted as a link, whatever it points to; folders stay.
        if (isLeftover(entry)) {
            clearLeftover(*dir, entry.name);
        } else if (!entry.folder && hasTxtExtension(entry.name)) {
            // A read-only file would move but not go: it is refused before anything moves.
            if (entry.readOnly && !readOnly) {
                readOnly = FileError{pathIn(folder, entry.name), EACCES};
            }
            doomed.push_back({entry.name, entry.plain});
        }
    }
    if (readOnly || doomed.empty()) {
        return readOnly;
    }
    std::string asideName;
    if ((error = dir->makeUniqueFolder(kOldFilesPrefix, asideName))) {
        // A device so full that it has no room for a folder still lets files go.
        if (deviceFull(error.value())) {
            return deleteChecked(*dir, folder, doomed, held, stopRequest);
        }
        return FileError{pathIn(folder, doomed.front().name), error.value()};
    }
    const auto into = dir->openFolder(asideName, error);
    std::optional<FileError> failure;
    if (!into) {
        failure = FileError{pathIn(folder, doomed.front().name), error.value()};
    }
    for (auto it = doomed.begin(); !failure && it != doomed.end(); ++it) {
        if (stopAsked(stopRequest)) {
            failure = stopped;
            break;
        }
        const auto moved = dir->moveTo(it->name, *into);
        it->moved = !moved;
        if (moved && moved.value() != ENOENT) { // an entry gone meanwhile needs no deletion
            failure = FileError{pathIn(folder, it->name), moved.value()};
        }
    }
    if (failure) {
        // Back where they were, as if none had moved.
        for (const auto& file : doomed) {
            if (file.moved) {
                (void)into->moveTo(file.name, *dir);
            }
        }
        (void)dir->removeFolder(asideName);
        if (deviceFull(failure->errorNumber)) {
            return deleteChecked(*dir, folder, doomed, held, stopRequest);
        }
        return failure;
    }
    for (const auto& file : doomed) {
        if (stopAsked(stopRequest)) {
            // Every one has left the folder; the rest go with the hidden folder next time.
            return std::nullopt;
        }
        if (!file.moved) {
            continue;
        }
        if (const auto deleted = deleteEntry(*into, file, held); deleted && !failure) {
            // Not seen where a file could move; should it happen, the file goes back.
            failure = FileError{pathIn(folder, file.name), deleted.value()};
            (void)into->moveTo(file.name, *dir);
        }
    }
    // A file another program still holds open (sharing its deletion, on Windows) goes only
    // when it is closed; its folder then stays until the next deletion clears it.
    (void)dir->removeFolder(asideName);
    return failure;
}

} // namespace

std::optional<FileError> deleteTxtFiles(FileSystem& fileSystem, const std::filesystem::path& folder,
                                        const std::atomic<int>* stopRequest) {
    return deleteTxt(fileSystem, folder, nullptr, stopRequest);
}

DeletedFiles deleteTxtFilesFreeingLater(FileSystem& fileSystem, const std::filesystem::path& folder,
                                        const std::atomic<int>* stopRequest) {
    auto held = std::make_shared<std::vector<std::unique_ptr<HeldFile>>>();
    DeletedFiles deleted{deleteTxt(fileSystem, folder, held.get(), stopRequest), {}};
    if (!held->empty()) {
        deleted.freeSpace = [held] { held->clear(); };
    }
    return deleted;
}

void removeLeftoverFolders(FileSystem& fileSystem, const std::filesystem::path& folder,
                           const std::vector<FolderEntry>& entries) {
    std::unique_ptr<FolderHandle> dir;
    for (const auto& entry : entries) {
        if (!isLeftover(entry)) {
            continue;
        }
        if (!dir) {
            std::error_code error;
            dir = fileSystem.openFolder(folder, error);
            if (!dir) {
                return;
            }
        }
        clearLeftover(*dir, entry.name);
    }
}

} // namespace adif2trovak

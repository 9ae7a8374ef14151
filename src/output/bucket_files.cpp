#include "output/bucket_files.hpp"

#include "io/text/code_page.hpp"
#include "output/log_line.hpp"
#include "output/manifest.hpp"
#include "output/old_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

namespace adif2trovak {

namespace {
// The least part of a round a bucket is given: room for some fifty lines.
constexpr std::size_t kLeastPart = 4096;

// `buffered` bytes of a round's `lines` bytes, as a part of `memory`: buffered × memory ÷ lines
// (buffered ≤ lines). Not in std::size_t: where it has 32 bits the product of two sizes of
// a round overflows, and the shares came out as a few bytes.
std::size_t shareOf(std::size_t buffered, std::size_t lines, std::size_t memory) {
    return static_cast<std::size_t>(static_cast<double>(buffered) / static_cast<double>(lines) *
                                    static_cast<double>(memory));
}
} // namespace

BucketFiles::BucketFiles(FileSystem& fileSystem, std::filesystem::path folder,
                         std::size_t roundBytes, Staging staging)
    : m_fileSystem(fileSystem), m_folder(std::move(folder)), m_roundBytes(roundBytes),
      m_staged(staging == Staging::Staged) {}

BucketFiles::~BucketFiles() {
    abandon();
}

std::filesystem::path BucketFiles::pathOf(const Bucket& bucket) const {
    return m_staged && !m_published ? stagedPath(bucket) : m_folder / bucket.name;
}

std::filesystem::path BucketFiles::stagedPath(const Bucket& bucket) const {
    return stagedPath(bucket.name);
}

std::filesystem::path BucketFiles::stagedPath(const std::filesystem::path& name) const {
    return m_folder / utf8Path(pathUtf8(name).append(kStagedSuffix));
}

std::filesystem::path BucketFiles::keptPath(const std::filesystem::path& name) const {
    return m_folder / utf8Path(pathUtf8(name).append(kKeptSuffix));
}

BucketFiles::Bucket& BucketFiles::openBucket(char bucketCharacter) {
    const auto name = bucketFileName(bucketCharacter);
    if (!name) {
        throw FileFailure("the bucket character cannot name a file");
    }
    const auto fileName = utf8Path(*name);
    for (const auto& bucket : m_opened) {
        if (m_fileSystem.sameEntryName(bucket->name, fileName)) {
            return *bucket;
        }
    }
    auto bucket = std::make_unique<Bucket>();
    bucket->name = fileName;
    errno = 0;
    bucket->file = m_fileSystem.createFile(pathOf(*bucket));
    if (!bucket->file) {
        throw FileFailure("cannot create the bucket file", pathOf(*bucket), errno);
    }
    m_opened.push_back(std::move(bucket));
    return *m_opened.back();
}

BucketFiles::Bucket& BucketFiles::firstLineBucket(char bucketCharacter) {
    if (m_failed) {
        throw FileFailure("the bucket files were given up", m_recordsOnDisk + 1);
    }
    Bucket*& slot = m_bucketOf[static_cast<unsigned char>(bucketCharacter)];
    if (slot == nullptr) {
        slot = &openBucket(bucketCharacter);
    }
    return *slot;
}

void BucketFiles::makeRoom(Bucket& bucket, std::size_t lineBytes) {
    const std::size_t needed = lineBytes + kLineBlockBytes;
    if (!m_round || (m_roundBytes < needed && m_given == 0)) {
        // Taken whole at once: the memory of a run does not depend on how much of it the log
        // fills. A line longer than the round gets a round of its own size.
        m_roundBytes = std::max(m_roundBytes, needed);
        m_round = allocateBuffer(m_roundBytes);
        std::memset(m_round.get(), 0, m_roundBytes);
    }
    char* const free = m_round.get() + m_given;
    const std::size_t freeBytes = m_roundBytes - m_given;
    if (bucket.buffer.data() != nullptr && bucket.buffer.end() == free) {
        // The last part given: it grows into the room behind it.
        const std::size_t more = std::min(freeBytes, std::max(kLeastPart, needed));
        if (bucket.buffer.room() + more >= needed) {
            bucket.buffer.extend(more);
            m_given += more;
            return;
        }
    } else if (bucket.buffer.data() == nullptr && freeBytes >= needed) {
        const std::size_t part = std::min(freeBytes, std::max({bucket.share, kLeastPart, needed}));
        bucket.buffer.place(free, part);
        m_given += part;
        return;
    }
    flush();
    makeRoom(bucket, lineBytes);
}

void BucketFiles::flush() {
    if (m_failed) {
        throw FileFailure("the bucket files were given up", m_recordsOnDisk + 1);
    }
    std::size_t lines = 0;
    for (const auto& bucket : m_opened) {
        lines += bucket->buffer.size();
    }
    if (m_wait && m_writtenBytes + lines > m_freeBeforeWait) {
        std::exchange(m_wait, nullptr)();
    }
    // One write per bucket. Until every write of the round is through, no record of the round
    // counts as written: a failure cuts all the round's writes back.
    for (std::size_t i = 0; i < m_opened.size(); ++i) {
        Bucket& bucket = *m_opened[i];
        if (bucket.buffer.empty()) {
            continue;
        }
        errno = 0;
        const std::size_t written = bucket.file->write(bucket.buffer.data(), bucket.buffer.size());
        if (written < bucket.buffer.size()) {
            failRound(bucket, i + 1, errno);
        }
        // Staged files are synced before they are published: their rounds go to the device
        // while the run reads on, and the sync at the end waits for the last one only.
        if (m_staged) {
            bucket.file->startSync();
        }
    }
    m_writtenBytes += lines;
    // Each bucket's part of the next round follows its share of this one's lines, with an
    // eighth of the round left for the buckets that had none.
    for (const auto& bucket : m_opened) {
        if (lines != 0) {
            bucket->share = shareOf(bucket->buffer.size(), lines, m_roundBytes - m_roundBytes / 8);
        }
        bucket->sizeOnDisk += bucket->buffer.size();
        bucket->buffer.clear();
    }
    m_given = 0;
    m_recordsOnDisk = m_lastAppended;
}

void BucketFiles::failRound(Bucket& failed, std::size_t attempted, int reason) {
    m_failed = true;
    bool cutBack = true;
    for (std::size_t i = 0; i < attempted; ++i) {
        Bucket& bucket = *m_opened[i];
        if (!bucket.buffer.empty() && !bucket.file->truncate(bucket.sizeOnDisk)) {
            cutBack = false;
        }
    }
    if (!cutBack) {
        // A file that keeps part of the round cannot be trusted: no file is better than one
        // that disagrees with the count. The folder holds only this run's files (staged, the
        // old export beside them, which stays).
        abandon();
        if (!m_staged) {
            deleteTxtFiles(m_fileSystem, m_folder);
        }
        m_recordsOnDisk = 0;
        for (const auto& bucket : m_opened) {
            bucket->sizeOnDisk = 0;
        }
    }
    throw FileFailure("cannot write the bucket file", pathOf(failed), reason, m_recordsOnDisk + 1);
}

int BucketFiles::filesWithLines() const {
    return static_cast<int>(std::count_if(m_opened.begin(), m_opened.end(), [](const auto& bucket) {
        return bucket->sizeOnDisk > 0;
    }));
}

void BucketFiles::close() {
    // Closing writes what is buffered, then closes every file, whatever fails on the way.
    try {
        flush();
    } catch (const FileFailure&) {
        abandon();
        throw;
    }
    std::optional<FileFailure> failure;
    for (const auto& bucket : m_opened) {
        if (bucket->file) {
            // A staged file is on the device before it takes its bucket name: a power cut after
            // the rename finds the whole new file under that name, never an empty one.
            errno = 0;
            if (m_staged && !failure && !bucket->file->sync()) {
                failure.emplace("cannot sync the bucket file", pathOf(*bucket), errno);
            }
            errno = 0;
            if (!bucket->file->close() && !failure) {
                failure.emplace("cannot close the bucket file", pathOf(*bucket), errno);
            }
            bucket->file.reset();
        }
    }
    if (failure) {
        throw *failure;
    }
    if (m_manifestLayout) {
        writeManifestFile();
    }
}

void BucketFiles::abandon() noexcept {
    for (const auto& bucket : m_opened) {
        if (bucket->file) {
            bucket->file->close();
            bucket->file.reset();
        }
        bucket->buffer.clear();
    }
    m_round.reset();
    m_given = 0;
    if (m_staged && !m_published) {
        // Files never published are no export at all: the folder keeps the one it had.
        for (const auto& bucket : m_opened) {
            (void)m_fileSystem.removeName(stagedPath(*bucket));
        }
        if (m_manifestStaged) {
            (void)m_fileSystem.removeName(stagedPath(utf8Path(kManifestName)));
            m_manifestStaged = false;
        }
        m_opened.clear();
        m_bucketOf.fill(nullptr);
        m_recordsOnDisk = 0;
        m_failed = true;
    }
}

namespace {
// Whether a link failed because the file system has no hard links at all (FAT, exFAT).
bool noHardLinks(int reason) {
    return reason == EPERM || reason == ENOSYS || reason == EOPNOTSUPP;
}

// Whether an export publishes files of the name `name`: a bucket file or the manifest.
bool publishedName(std::string_view name) {
    return (hasTxtExtension(name) && name != ".txt") || name == kManifestName;
}

// The published name whose kept copy or staged file is `entry`; empty when it is neither
// (`suffix`).
std::string_view bucketNameOf(std::string_view entry, std::string_view suffix) {
    if (!entry.ends_with(suffix)) {
        return {};
    }
    entry.remove_suffix(suffix.size());
    return publishedName(entry) ? entry : std::string_view{};
}

// Creates the file `path` holding `bytes`, on the device before this returns when `sync`.
// False, with errno, on failure.
bool writeNewFile(FileSystem& fileSystem, const std::filesystem::path& path, std::string_view bytes,
                  bool sync) {
    auto file = fileSystem.createFile(path);
    if (!file) {
        return false;
    }
    const bool written =
        file->write(bytes.data(), bytes.size()) == bytes.size() && (!sync || file->sync());
    const int reason = errno;
    const bool closed = file->close();
    errno = written ? errno : reason;
    return written && closed;
}

// Writes the journal of a publish: the names `placed`, each followed by a line feed, on the
// device before this returns. False, with errno, on failure.
bool writeJournal(FileSystem& fileSystem, const std::filesystem::path& journal,
                  const std::vector<std::filesystem::path>& placed) {
    std::string lines;
    for (const auto& name : placed) {
        lines += pathUtf8(name);
        lines += '\n';
    }
    return writeNewFile(fileSystem, journal, lines, true);
}

// The names of bucket files that a journal names: only whole lines (a line feed behind), and
// only the names of bucket files of the folder, whatever else the file holds. Nothing, with
// errno, when it cannot be read.
std::optional<std::vector<std::string>> readJournal(FileSystem& fileSystem,
                                                    const std::filesystem::path& journal) {
    auto file = fileSystem.openRead(journal);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes;
    char block[4096];
    for (;;) {
        const std::ptrdiff_t got = file->read(block, sizeof block);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
    std::vector<std::string> names;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view name(bytes.data() + start, end - start);
        if (publishedName(name) && name.find('/') == std::string_view::npos &&
            name.find('\\') == std::string_view::npos) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Undoes a publish in `folder` that did not finish: the names `placed` (bucket files that the
// new export added) go, each old file kept under a second name takes its name back, the staged
// files go, and once that is on the device the journal goes. The first step that failed, when
// one did: the journal then stays.
std::optional<FileError> rollBack(FileSystem& fileSystem, const std::filesystem::path& folder,
                                  const std::vector<std::string>& placed) {
    std::optional<FileError> failure;
    const auto check = [&](std::error_code error, const std::filesystem::path& file) {
        if (error && error.value() != ENOENT && !failure) {
            failure = FileError{file, error.value()};
        }
    };
    for (const auto& name : placed) {
        check(fileSystem.removeName(folder / utf8Path(name)), folder / utf8Path(name));
    }
    std::vector<FolderEntry> entries;
    if (const auto error = fileSystem.readFolder(folder, entries)) {
        return FileError{folder, error.value()};
    }
    for (const auto& entry : entries) {
        const auto path = folder / utf8Path(entry.name);
        if (entry.folder) {
            continue;
        }
        if (const auto name = bucketNameOf(entry.name, BucketFiles::kKeptSuffix); !name.empty()) {
            // A name not replaced yet holds the linked file itself, which a rename leaves in
            // place: the second name then goes on its own.
            const auto notRestored = fileSystem.renameFile(path, folder / utf8Path(name));
            check(notRestored, path);
            if (!notRestored) {
                check(fileSystem.removeName(path), path);
            }
        } else if (!bucketNameOf(entry.name, BucketFiles::kStagedSuffix).empty()) {
            check(fileSystem.removeName(path), path);
        }
    }
    if (!failure) {
        check(fileSystem.syncFolderNames(folder), folder);
    }
    const auto journal = folder / utf8Path(BucketFiles::kJournalName);
    if (!failure) {
        check(fileSystem.removeName(journal), journal);
    }
    return failure;
}
} // namespace

void BucketFiles::recover(FileSystem& fileSystem, const std::filesystem::path& folder) {
    const auto list = [&] {
        std::vector<FolderEntry> entries;
        if (const auto error = fileSystem.readFolder(folder, entries)) {
            throw FileFailure("cannot list the output folder", folder, error.value());
        }
        return entries;
    };
    std::vector<FolderEntry> entries = list();
    const bool unfinished = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
        return !entry.folder && entry.name == kJournalName;
    });
    if (unfinished) {
        const auto journal = folder / utf8Path(kJournalName);
        errno = 0;
        const auto placed = readJournal(fileSystem, journal);
        if (!placed) {
            throw FileFailure("cannot read the journal of an export that was killed", journal,
                              errno);
        }
        if (const auto failed = rollBack(fileSystem, folder, *placed)) {
            throw FileFailure("cannot undo the publish of an export that was killed", failed->file,
                              failed->errorNumber);
        }
        entries = list();
    }
    // No publish is unfinished: what a killed export left is no longer needed.
    for (const auto& entry : entries) {
        const bool leftOver = !bucketNameOf(entry.name, kStagedSuffix).empty() ||
                              !bucketNameOf(entry.name, kKeptSuffix).empty();
        const auto path = folder / utf8Path(entry.name);
        const auto error =
            leftOver && !entry.folder ? fileSystem.removeName(path) : std::error_code();
        if (error && error.value() != ENOENT) {
            throw FileFailure("cannot remove a file that an earlier export left", path,
                              error.value());
        }
    }
    removeLeftoverFolders(fileSystem, folder, entries);
}

void BucketFiles::publish() {
    // The old bucket files, each kept under a second name until the new export stands whole,
    // so that any step that fails can put the old export back as it was. Where the file system
    // has no hard links, an old file takes its second name itself, right before its new file
    // takes the bucket name (that bucket is absent for a moment) or, for a bucket the new export
    // has no lines for, once every new file stands.
    struct OldFile {
        std::filesystem::path name;
        bool kept = false; // under its second name too (linked) or only (moved)
        bool linked = false;
    };
    std::vector<FolderEntry> entries;
    if (const auto error = m_fileSystem.readFolder(m_folder, entries)) {
        abandon();
        throw FileFailure("cannot list the output folder", m_folder, error.value());
    }
    std::vector<OldFile> old;
    for (const auto& entry : entries) {
        if (!entry.folder &&
            (hasTxtExtension(entry.name) || (m_manifestStaged && entry.name == kManifestName))) {
            old.push_back({utf8Path(entry.name)});
        }
    }
    const auto oldOf = [&](const std::filesystem::path& name) {
        const auto it = std::find_if(old.begin(), old.end(), [&](const OldFile& file) {
            return m_fileSystem.sameEntryName(file.name, name);
        });
        return it == old.end() ? nullptr : &*it;
    };
    // The names the new export gives its files, the manifest last.
    std::vector<std::filesystem::path> newNames;
    for (const auto& bucket : m_opened) {
        newNames.push_back(bucket->name);
    }
    if (m_manifestStaged) {
        newNames.push_back(utf8Path(kManifestName));
    }
    std::vector<std::filesystem::path> placed; // new names that have no old file
    std::vector<std::string> placedNames;
    for (const auto& name : newNames) {
        if (oldOf(name) == nullptr) {
            placed.push_back(name);
            placedNames.push_back(pathUtf8(name));
        }
    }
    const auto undo = [&](const char* what, const std::filesystem::path& failed, int reason) {
        rollBack(m_fileSystem, m_folder, placedNames);
        abandon();
        throw FileFailure(what, failed, reason);
    };
    const auto journal = m_folder / utf8Path(kJournalName);
    errno = 0;
    if (!writeJournal(m_fileSystem, journal, placed)) {
        undo("cannot write the journal of the publish", journal, errno);
    }
    constexpr const char* kCannotKeep = "cannot keep the old bucket file while it is replaced";
    for (auto& file : old) {
        const auto notLinked = m_fileSystem.hardLink(m_folder / file.name, keptPath(file.name));
        file.linked = !notLinked;
        file.kept = file.linked;
        if (notLinked && !noHardLinks(notLinked.value())) {
            undo(kCannotKeep, m_folder / file.name, notLinked.value());
        }
    }
    // The journal and the kept copies on the device before anything is renamed.
    constexpr const char* kCannotSync = "cannot sync the output folder";
    if (const auto error = m_fileSystem.syncFolderNames(m_folder)) {
        undo(kCannotSync, m_folder, error.value());
    }
    const auto moveAside = [&](OldFile& file, const char* what) {
        if (const auto error = m_fileSystem.renameFile(m_folder / file.name, keptPath(file.name))) {
            undo(what, m_folder / file.name, error.value());
        }
        file.kept = true;
    };
    for (const auto& name : newNames) {
        OldFile* const replaced = oldOf(name);
        if (replaced != nullptr && !replaced->kept) {
            moveAside(*replaced, kCannotKeep);
        }
        if (const auto error = m_fileSystem.renameFile(stagedPath(name), m_folder / name)) {
            undo("cannot replace the bucket file", m_folder / name, error.value());
        }
    }
    // The buckets that the new export has no lines for go last, once every new one stands.
    constexpr const char* kCannotDelete = "cannot delete the old bucket file";
    for (auto& file : old) {
        const bool replaced = std::any_of(newNames.begin(), newNames.end(), [&](const auto& name) {
            return m_fileSystem.sameEntryName(name, file.name);
        });
        if (replaced) {
            continue;
        }
        if (!file.linked) {
            moveAside(file, kCannotDelete);
        } else if (const auto error = m_fileSystem.removeName(m_folder / file.name)) {
            undo(kCannotDelete, m_folder / file.name, error.value());
        }
    }
    // The new names on the device before the journal goes: from then on the new export stands.
    if (const auto error = m_fileSystem.syncFolderNames(m_folder)) {
        undo(kCannotSync, m_folder, error.value());
    }
    if (const auto error = m_fileSystem.removeName(journal)) {
        undo("cannot remove the journal of the publish", journal, error.value());
    }
    m_published = true;
    m_manifestStaged = false;
    // Should the journal's going not be on the device, a power cut may bring it back, and the
    // old files with it: the kept copies stay for that, until the next export.
    if (!m_fileSystem.syncFolderNames(m_folder)) {
        for (const auto& file : old) {
            if (file.kept) {
                (void)m_fileSystem.removeName(keptPath(file.name));
            }
        }
        // So that a power cut finds the folder as clean as a reader does now (else the next
        // export removes what comes back).
        if (!old.empty()) {
            (void)m_fileSystem.syncFolderNames(m_folder);
        }
    }
}

void BucketFiles::writeManifestFile() {
    std::vector<std::string> names;
    for (const auto& bucket : m_opened) {
        names.push_back(pathUtf8(bucket->name));
    }
    const std::string json = manifestJson(*m_manifestLayout, m_recordsOnDisk,
                                          std::chrono::system_clock::now(), std::move(names));
    const auto staged = stagedPath(utf8Path(kManifestName));
    const auto fail = [&](const char* what, const std::filesystem::path& file, int reason) {
        (void)m_fileSystem.removeName(staged);
        throw FileFailure(what, file, reason);
    };
    errno = 0;
    if (!writeNewFile(m_fileSystem, staged, json, m_staged)) {
        fail("cannot write the manifest", staged, errno);
    }
    if (m_staged) {
        m_manifestStaged = true;
        return;
    }
    const auto manifest = m_folder / utf8Path(kManifestName);
    if (const auto error = m_fileSystem.renameFile(staged, manifest)) {
        fail("cannot put the manifest in place", manifest, error.value());
    }
}

} // namespace adif2trovak

#include "output/bucket_files.hpp"

#include "io/code_page.hpp"
#include "output/log_line.hpp"

#include <algorithm>
#include <cerrno>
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
    return m_folder / utf8Path(pathUtf8(bucket.name).append(kStagedSuffix));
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
            m_fileSystem.deleteTxtFiles(m_folder);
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
            m_fileSystem.removeFile(stagedPath(*bucket));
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
} // namespace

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
    errno = 0;
    if (!m_fileSystem.listFolder(m_folder, entries)) {
        abandon();
        throw FileFailure("cannot list the output folder", m_folder, errno);
    }
    std::vector<OldFile> old;
    for (const auto& entry : entries) {
        if (!entry.folder && hasTxtExtension(entry.name)) {
            old.push_back({utf8Path(entry.name)});
        }
    }
    std::vector<std::filesystem::path> placed; // new names that had no old file
    const auto undo = [&](const char* what, const std::filesystem::path& failed, int reason) {
        for (const auto& name : placed) {
            m_fileSystem.removeFile(m_folder / name);
        }
        for (const auto& file : old) {
            if (file.kept) {
                // A name not replaced yet holds the linked file itself, which a rename leaves
                // in place: the second name then goes on its own.
                m_fileSystem.replaceFile(keptPath(file.name), m_folder / file.name);
                m_fileSystem.removeFile(keptPath(file.name));
            }
        }
        abandon();
        throw FileFailure(what, failed, reason);
    };
    constexpr const char* kCannotKeep = "cannot keep the old bucket file while it is replaced";
    for (auto& file : old) {
        errno = 0;
        file.linked = m_fileSystem.linkFile(m_folder / file.name, keptPath(file.name));
        file.kept = file.linked;
        if (!file.linked && !noHardLinks(errno)) {
            undo(kCannotKeep, m_folder / file.name, errno);
        }
    }
    const auto moveAside = [&](OldFile& file, const char* what) {
        errno = 0;
        if (!m_fileSystem.replaceFile(m_folder / file.name, keptPath(file.name))) {
            undo(what, m_folder / file.name, errno);
        }
        file.kept = true;
    };
    const auto oldOf = [&](const std::filesystem::path& name) {
        const auto it = std::find_if(old.begin(), old.end(), [&](const OldFile& file) {
            return m_fileSystem.sameEntryName(file.name, name);
        });
        return it == old.end() ? nullptr : &*it;
    };
    for (const auto& bucket : m_opened) {
        OldFile* const replaced = oldOf(bucket->name);
        if (replaced != nullptr && !replaced->kept) {
            moveAside(*replaced, kCannotKeep);
        }
        errno = 0;
        if (!m_fileSystem.replaceFile(stagedPath(*bucket), m_folder / bucket->name)) {
            undo("cannot replace the bucket file", m_folder / bucket->name, errno);
        }
        if (replaced == nullptr) {
            placed.push_back(bucket->name);
        }
    }
    // The buckets that the new export has no lines for go last, once every new one stands.
    constexpr const char* kCannotDelete = "cannot delete the old bucket file";
    for (auto& file : old) {
        const bool replaced = std::any_of(m_opened.begin(), m_opened.end(), [&](const auto& b) {
            return m_fileSystem.sameEntryName(b->name, file.name);
        });
        if (replaced) {
            continue;
        }
        errno = 0;
        if (!file.linked) {
            moveAside(file, kCannotDelete);
        } else if (!m_fileSystem.removeFile(m_folder / file.name)) {
            undo(kCannotDelete, m_folder / file.name, errno);
        }
    }
    // The new names on the device before the run says they stand.
    errno = 0;
    if (!m_fileSystem.syncFolder(m_folder)) {
        undo("cannot sync the output folder", m_folder, errno);
    }
    m_published = true;
    for (const auto& file : old) {
        if (file.kept) {
            m_fileSystem.removeFile(keptPath(file.name));
        }
    }
}

} // namespace adif2trovak

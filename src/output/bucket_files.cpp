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

void BucketFiles::publish() {
    // The old bucket files, each kept under a second name until the new export stands whole,
    // so that any step that fails can put the old export back as it was.
    std::vector<std::filesystem::path> old;
    for (const std::string& entry : folderEntries(m_folder)) {
        std::error_code error;
        const auto path = m_folder / utf8Path(entry);
        if (hasTxtExtension(entry) &&
            !std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
            old.push_back(utf8Path(entry));
        }
    }
    std::vector<std::filesystem::path> kept;
    std::vector<std::filesystem::path> placed; // new names that had no old file
    const auto undo = [&](const char* what, const std::filesystem::path& file, int reason) {
        for (const auto& name : placed) {
            m_fileSystem.removeFile(m_folder / name);
        }
        for (const auto& name : kept) {
            // A name not replaced yet holds the kept file itself, which a rename leaves in
            // place: the second name then goes on its own.
            m_fileSystem.replaceFile(keptPath(name), m_folder / name);
            m_fileSystem.removeFile(keptPath(name));
        }
        abandon();
        throw FileFailure(what, file, reason);
    };
    for (const auto& name : old) {
        errno = 0;
        if (!m_fileSystem.linkFile(m_folder / name, keptPath(name))) {
            undo("cannot keep the old bucket file while it is replaced", m_folder / name, errno);
        }
        kept.push_back(name);
    }
    const auto hadOld = [&](const std::filesystem::path& name) {
        return std::any_of(old.begin(), old.end(), [&](const auto& oldName) {
            return m_fileSystem.sameEntryName(oldName, name);
        });
    };
    for (const auto& bucket : m_opened) {
        errno = 0;
        if (!m_fileSystem.replaceFile(stagedPath(*bucket), m_folder / bucket->name)) {
            undo("cannot replace the bucket file", m_folder / bucket->name, errno);
        }
        if (!hadOld(bucket->name)) {
            placed.push_back(bucket->name);
        }
    }
    // The buckets that the new export has no lines for go last, once every new one stands.
    for (const auto& name : old) {
        const bool replaced = std::any_of(m_opened.begin(), m_opened.end(), [&](const auto& b) {
            return m_fileSystem.sameEntryName(b->name, name);
        });
        errno = 0;
        if (!replaced && !m_fileSystem.removeFile(m_folder / name)) {
            undo("cannot delete the old bucket file", m_folder / name, errno);
        }
    }
    m_published = true;
    for (const auto& name : kept) {
        m_fileSystem.removeFile(keptPath(name));
    }
}

} // namespace adif2trovak

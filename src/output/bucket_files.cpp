#include "output/bucket_files.hpp"

#include "io/code_page.hpp"
#include "output/log_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace adif2trovak {

namespace {
// The least part of a round a bucket is given: room for some fifty lines.
constexpr std::size_t kLeastPart = 4096;
} // namespace

BucketFiles::BucketFiles(FileSystem& fileSystem, std::filesystem::path folder,
                         std::size_t roundBytes)
    : m_fileSystem(fileSystem), m_folder(std::move(folder)), m_roundBytes(roundBytes) {}

BucketFiles::~BucketFiles() {
    abandon();
}

std::filesystem::path BucketFiles::pathOf(const Bucket& bucket) const {
    return m_folder / bucket.name;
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
    bucket->file = m_fileSystem.createFile(m_folder / fileName);
    if (!bucket->file) {
        throw FileFailure("cannot create the bucket file", m_folder / fileName, errno);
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
            bucket->share = bucket->buffer.size() * (m_roundBytes - m_roundBytes / 8) / lines;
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
        // that disagrees with the count. The folder holds only this run's files.
        abandon();
        m_fileSystem.deleteTxtFiles(m_folder);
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
}

} // namespace adif2trovak

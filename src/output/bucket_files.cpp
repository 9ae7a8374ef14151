#include "output/bucket_files.hpp"

#include "io/code_page.hpp"
#include "output/log_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace adif2trovak {

namespace {
// After a round a bucket keeps its buffer's memory up to this size, or when the round filled
// half of it: a log whose busy buckets change keeps no large buffers it no longer needs.
constexpr std::size_t kKeptBufferBytes = 16 * 1024;
// The least room a bucket's buffer takes at once.
constexpr std::size_t kFirstBufferBytes = 1024;
} // namespace

void BucketFiles::LineBuffer::grow(std::size_t needed) {
    const std::size_t capacity = std::max({2 * m_capacity, m_size + needed, kFirstBufferBytes});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size != 0) {
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    }
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

void BucketFiles::LineBuffer::clearAfterRound(std::size_t keptBytes) {
    if (m_capacity > keptBytes && m_capacity > 2 * m_size) {
        release();
    }
    m_size = 0;
}

void BucketFiles::LineBuffer::release() {
    m_bytes.reset();
    m_size = 0;
    m_capacity = 0;
}

BucketFiles::BucketFiles(FileSystem& fileSystem, std::filesystem::path folder,
                         std::size_t budgetBytes)
    : m_fileSystem(fileSystem), m_folder(std::move(folder)), m_budgetBytes(budgetBytes) {}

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

void BucketFiles::flush() {
    if (m_failed) {
        throw FileFailure("the bucket files were given up", m_recordsOnDisk + 1);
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
    for (const auto& bucket : m_opened) {
        bucket->sizeOnDisk += bucket->buffer.size();
        bucket->buffer.clearAfterRound(kKeptBufferBytes);
    }
    m_bufferedBytes = 0;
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
    }
    throw FileFailure("cannot write the bucket file", pathOf(failed), reason, m_recordsOnDisk + 1);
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
        bucket->buffer.release();
    }
    m_bufferedBytes = 0;
}

} // namespace adif2trovak

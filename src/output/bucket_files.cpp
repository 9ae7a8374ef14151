#include "output/bucket_files.hpp"

#include "output/log_line.hpp"

namespace adif2trovak {

namespace {
// A bucket's lines are written once this much is buffered; with 256 buckets at most this
// bounds the run's output buffers at 4 MiB.
constexpr std::size_t kBucketBufferBytes = 16 * 1024;
} // namespace

BucketFiles::BucketFiles(FileSystem& fileSystem, std::filesystem::path folder)
    : m_fileSystem(fileSystem), m_folder(std::move(folder)) {}

BucketFiles::~BucketFiles() {
    abandon();
}

void BucketFiles::append(char bucketCharacter, std::string_view line) {
    Bucket& bucket = m_buckets[static_cast<unsigned char>(bucketCharacter)];
    if (!bucket.file) {
        const auto name = bucketFileName(bucketCharacter);
        if (!name) {
            throw FileFailure("the bucket character cannot name a file");
        }
        bucket.file = m_fileSystem.openAppend(m_folder / *name);
        if (!bucket.file) {
            throw FileFailure("cannot open a bucket file");
        }
        ++m_filesOpened;
        bucket.buffer.reserve(kBucketBufferBytes + 128);
    }
    bucket.buffer.append(line);
    bucket.buffer.append("\r\n");
    if (bucket.buffer.size() >= kBucketBufferBytes) {
        writeOut(bucket);
    }
}

void BucketFiles::writeOut(Bucket& bucket) {
    if (bucket.buffer.empty()) {
        return;
    }
    const bool written = bucket.file->write(bucket.buffer.data(), bucket.buffer.size());
    bucket.buffer.clear();
    if (!written) {
        throw FileFailure("cannot write a bucket file");
    }
}

void BucketFiles::flush() {
    for (Bucket& bucket : m_buckets) {
        if (bucket.file) {
            writeOut(bucket);
        }
    }
}

void BucketFiles::close() {
    bool failed = false;
    for (Bucket& bucket : m_buckets) {
        if (!bucket.file) {
            continue;
        }
        try {
            writeOut(bucket);
        } catch (const FileFailure&) {
            failed = true;
        }
        if (!bucket.file->close()) {
            failed = true;
        }
        bucket.file.reset();
    }
    if (failed) {
        throw FileFailure("cannot write or close a bucket file");
    }
}

void BucketFiles::abandon() noexcept {
    try {
        close();
    } catch (const FileFailure&) {
        // After a failure the run reports that failure; later ones add nothing.
    }
}

} // namespace adif2trovak

#include "output/bucket_files.hpp"

#include "io/code_page.hpp"
#include "output/log_line.hpp"

#include <algorithm>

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

void BucketFiles::append(char bucketCharacter, std::string_view line, long recordNumber) {
    Bucket& bucket = m_buckets[static_cast<unsigned char>(bucketCharacter)];
    if (!bucket.file) {
        const auto name = bucketFileName(bucketCharacter);
        if (!name) {
            throw FileFailure("the bucket character cannot name a file");
        }
        bucket.file = m_fileSystem.openAppend(m_folder / utf8Path(*name));
        if (!bucket.file) {
            throw FileFailure("cannot open a bucket file");
        }
        m_opened.push_back(&bucket);
        bucket.buffer.reserve(kBucketBufferBytes + 128);
    }
    bucket.buffer.append(line);
    bucket.buffer.append("\r\n");
    bucket.lines.emplace_back(recordNumber, static_cast<std::uint32_t>(bucket.buffer.size()));
    if (bucket.buffer.size() >= kBucketBufferBytes) {
        // Every other bucket holds only lines of earlier records than this one's last, and
        // none of them is lost if this write fails.
        writeLines(bucket, bucket.lines.size());
    }
}

void BucketFiles::writeLines(Bucket& bucket, std::size_t endLine) {
    // Writes lines [bucket.written, endLine) and takes them out of the buffer once the write
    // is through.
    const std::size_t from = bucket.written == 0 ? 0 : bucket.lines[bucket.written - 1].second;
    const std::size_t to = endLine == 0 ? 0 : bucket.lines[endLine - 1].second;
    const std::size_t written =
        to == from ? 0 : bucket.file->write(bucket.buffer.data() + from, to - from);
    if (written < to - from) {
        // The first line that did not reach the file is the first record lost.
        std::size_t lost = bucket.written;
        while (bucket.lines[lost].second <= from + written) {
            ++lost;
        }
        const long firstLost = bucket.lines[lost].first;
        bucket.buffer.clear();
        bucket.lines.clear();
        bucket.written = 0;
        throw FileFailure("cannot write a bucket file", firstLost);
    }
    bucket.written = endLine;
    if (bucket.written == bucket.lines.size()) {
        bucket.buffer.clear();
        bucket.lines.clear();
        bucket.written = 0;
    }
}

void BucketFiles::dropWritten(Bucket& bucket) {
    if (bucket.written == 0) {
        return;
    }
    const std::uint32_t bytes = bucket.lines[bucket.written - 1].second;
    bucket.buffer.erase(0, bytes);
    bucket.lines.erase(bucket.lines.begin(),
                       bucket.lines.begin() + static_cast<std::ptrdiff_t>(bucket.written));
    for (auto& line : bucket.lines) {
        line.second -= bytes;
    }
    bucket.written = 0;
}

void BucketFiles::flush() {
    // Lines reach their files in the order of their records, so a write that fails leaves on
    // disk exactly the records before the one it lost: each step writes, from the bucket whose
    // next line is the earliest, the lines that come before any other bucket's next line.
    try {
        for (;;) {
            Bucket* first = nullptr;
            long next = LONG_MAX;
            for (Bucket* bucket : m_opened) {
                if (bucket->written == bucket->lines.size()) {
                    continue;
                }
                const long record = bucket->lines[bucket->written].first;
                if (first == nullptr || record < first->lines[first->written].first) {
                    if (first != nullptr) {
                        next = std::min(next, first->lines[first->written].first);
                    }
                    first = bucket;
                } else {
                    next = std::min(next, record);
                }
            }
            if (first == nullptr) {
                return;
            }
            std::size_t end = first->written;
            while (end < first->lines.size() && first->lines[end].first < next) {
                ++end;
            }
            writeLines(*first, end);
        }
    } catch (const FileFailure&) {
        for (Bucket* bucket : m_opened) {
            dropWritten(*bucket);
        }
        throw;
    }
}

void BucketFiles::close() {
    // Closing writes what is buffered, then closes every file, whatever fails on the way.
    try {
        flush();
    } catch (const FileFailure& failure) {
        abandon(failure.firstLostRecord());
        throw;
    }
    bool failed = false;
    for (Bucket* bucket : m_opened) {
        if (bucket->file) {
            failed = !bucket->file->close() || failed;
            bucket->file.reset();
        }
    }
    if (failed) {
        throw FileFailure("cannot close a bucket file");
    }
}

void BucketFiles::abandon(long beforeRecord) noexcept {
    for (Bucket* opened : m_opened) {
        Bucket& bucket = *opened;
        if (!bucket.file) {
            continue;
        }
        try {
            std::size_t end = 0;
            while (end < bucket.lines.size() && bucket.lines[end].first < beforeRecord) {
                ++end;
            }
            writeLines(bucket, end);
        } catch (const FileFailure&) {
            // After a failure the run reports that failure; later ones add nothing.
        }
        bucket.file->close();
        bucket.file.reset();
        bucket.buffer.clear();
        bucket.lines.clear();
        bucket.written = 0;
    }
}

} // namespace adif2trovak

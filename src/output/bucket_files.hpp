#pragma once

// The bucket files of one run: one file per bucket character in the layout's output folder,
// each line appended with CR LF in input order.

#include "io/platform/file_system.hpp"
#include "io/platform/memory.hpp"
#include "output/log_line.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// A line shorter than this, with this many bytes readable from its start, is moved into its
/// bucket's buffer as one block of this size (every web-log line is shorter).
inline constexpr std::size_t kLineBlockBytes = 80;

/// Appends lines to the bucket files of one output folder, so that the files on disk always
/// hold the lines of records 1 to `recordsOnDisk()` and nothing else: no later record, no torn
/// line. A bucket file is created new at the first line for it and kept open until `close`.
/// Bucket characters whose file names the file system takes for one name (letter case on
/// Windows) share that file, their lines in record order.
/// Lines are buffered and written in rounds: once a bucket's part of the round's memory is full
/// and no room is left to give it, and at every `flush`, each bucket file gets its buffered
/// lines in one write. A write that fails, wholly or part-way, cuts every file written in that
/// round back to its size before the round and throws FileFailure naming the first record lost
/// (`recordsOnDisk() + 1`); should a file not be cut back, every bucket file is deleted and no
/// record is on disk. A bucket character that cannot name a file, or a file that cannot be
/// created, throws FileFailure at once: the line is not buffered, and the lines before it wait
/// for the next `flush`.
class BucketFiles {
public:
    /// The memory of a round, unless told otherwise: one huge page, taken whole at the first
    /// line, so that a small log takes as much memory as a large one. Each bucket has a part of
    /// it, sized by its share of the lines of the round before. Large pieces cost the kernel
    /// less to write, and less to delete on the next run, than many small ones: a bucket file
    /// of a usual log gets about 70 KB in one write, where an equal share of a smaller round
    /// would give it a few kilobytes.
    static constexpr std::size_t kRoundBytes = kHugePageBytes;

    /// Where the files are written.
    enum class Staging {
        InPlace, // under their bucket names, each line seen by readers once its round is written
        Staged,  // under their bucket names followed by kStagedSuffix (names that are not
                 // ".txt"), given their bucket names only by publish()
    };
    /// The suffix of a staged bucket file's name, and of the second name that an old bucket
    /// file keeps while publish() replaces it. A file of either name is this program's own,
    /// and one left by a run that was killed may be removed.
    static constexpr std::string_view kStagedSuffix = ".adif2trovak-new";
    static constexpr std::string_view kKeptSuffix = ".adif2trovak-kept";
    /// The hidden file that stands in the folder while publish() renames: it names the bucket
    /// files that the new export adds (one a line), so that a publish cut short by a kill or a
    /// power cut can be undone whole by the next export.
    static constexpr std::string_view kJournalName = ".adif2trovak-publish";

    /// Clears what an export that was killed left in `folder`, before any other export of it
    /// touches it: a publish cut short (its journal stands) is undone, so that the folder
    /// holds the previous export whole (each old file takes its name back from its kept
    /// copy, the files the new export added go); then staged files and kept copies that are no
    /// longer needed are removed, and so are the hidden folders of a deletion cut short.
    /// Throws FileFailure when a publish cut short cannot be undone: its journal and kept
    /// copies then stay for the next export to try again.
    static void recover(FileSystem& fileSystem, const std::filesystem::path& folder);

    /// `roundBytes`: the memory of a round (it grows for a line longer than that).
    BucketFiles(FileSystem& fileSystem, std::filesystem::path folder,
                std::size_t roundBytes = kRoundBytes, Staging staging = Staging::InPlace);
    ~BucketFiles();
    BucketFiles(const BucketFiles&) = delete;
    BucketFiles& operator=(const BucketFiles&) = delete;

    /// Appends `line` and CR LF to the bucket file of `bucket`, for record `recordNumber`
    /// (counted from 1, rising by one). `line` may lie in a longer text that is readable up to
    /// `readableEnd` (nullptr: the line's end); see kLineBlockBytes.
    /// The path of every line is inline; opening a bucket and a round of writes are not.
    void append(char bucketCharacter, std::string_view line, std::int64_t recordNumber,
                const char* readableEnd = nullptr) {
        Bucket* bucket = m_bucketOf[static_cast<unsigned char>(bucketCharacter)];
        if (m_failed || bucket == nullptr) {
            bucket = &firstLineBucket(bucketCharacter);
        }
        if (!bucket->buffer.fits(line.size())) {
            makeRoom(*bucket, line.size());
        }
        bucket->buffer.appendLine(line, readableEnd);
        m_lastAppended = recordNumber;
    }
    /// `wait` is called once, before a round of writes would bring what the bucket files were
    /// written in all beyond `freeBytes`.
    void waitBeyond(std::uint64_t freeBytes, std::function<void()> wait) {
        m_freeBeforeWait = freeBytes;
        m_wait = std::move(wait);
    }
    /// Writes every buffered line to its file, so that the files show every record appended.
    void flush();
    /// From now on close() writes the folder's manifest (kManifestName) of the `layout` too.
    void writeManifest(Layout layout) { m_manifestLayout = layout; }
    /// Flushes and closes every bucket file, a staged one synced to the device first; throws
    /// on the first failure, having closed all. Then, when asked for (writeManifest) and every
    /// file closed whole, writes the manifest that names them, with the records on disk and
    /// the time now: staged files get a staged manifest (on the device), which publish() puts
    /// in place after the bucket files; files in place get it under its name at once (written
    /// under the staged name first, so a reader never finds it torn). Throws when it cannot be
    /// written: no manifest then stands for this export.
    void close();
    /// After a failure: closes every file, writing nothing more. The files keep the lines of
    /// records 1 to `recordsOnDisk()`. Staged files that were not published are removed: the
    /// folder keeps the export it had, and no record counts as on disk.
    void abandon() noexcept;
    /// Staged files, once closed (and so on the device): each takes its bucket name, replacing
    /// the old bucket file of that name in one step, and then the old bucket files (".txt")
    /// that this export has no lines for are removed, so that a reader of the folder finds, at
    /// every moment, each bucket file whole, old or new; the folder is synced last, so that the
    /// new export outlives a power cut once this returns. Where the file system has no hard
    /// links (FAT), each bucket that is replaced is absent for a moment. Should a step fail,
    /// every old bucket file is put back (each was kept under a second name meanwhile), the
    /// staged files are removed, and FileFailure is thrown: the folder holds the old export as
    /// it was. The manifest, when written, is published as a bucket file is, right after the
    /// last of them and before the old ones this export has no lines for go: a reader finds the
    /// old manifest while the old bucket files stand, the new one once the new ones do. Before the
    /// first rename a journal (kJournalName) is written and synced, and it goes once every new name
    /// is on the device: should the process die in between, the next export's recover() puts the
    /// old export back whole.
    void publish();
    /// The number of records, from the first, whose lines are all in the files on disk.
    std::int64_t recordsOnDisk() const { return m_recordsOnDisk; }
    /// Number of bucket files created.
    int filesOpened() const { return static_cast<int>(m_opened.size()); }
    /// Number of bucket files that hold lines on disk (a file made for a round that was cut
    /// back stays, empty, and is not counted).
    int filesWithLines() const;

private:
    // The buffered lines of one bucket, in its part of the round's memory, with room for a
    // line's block beyond them.
    class LineBuffer {
    public:
        bool fits(std::size_t lineBytes) const { return room() >= lineBytes + kLineBlockBytes; }
        std::size_t room() const { return m_capacity - m_size; }
        // Appends a line that fits.
        void appendLine(std::string_view line, const char* readableEnd) {
            const std::size_t n = line.size();
            char* const to = m_bytes + m_size;
            if (n < kLineBlockBytes && readableEnd != nullptr &&
                static_cast<std::size_t>(readableEnd - line.data()) >= kLineBlockBytes) {
                // A copy of a fixed size is a few wide moves; one of the line's own length is
                // a call that checks the length first.
                std::memcpy(to, line.data(), kLineBlockBytes);
            } else {
                std::memcpy(to, line.data(), n);
            }
            to[n] = '\r';
            to[n + 1] = '\n';
            m_size += n + 2;
        }
        const char* data() const { return m_bytes; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        // Where the part ends.
        const char* end() const { return m_bytes + m_capacity; }
        // Makes the `capacity` bytes at `bytes` the buffer's part, empty.
        void place(char* bytes, std::size_t capacity) {
            m_bytes = bytes;
            m_size = 0;
            m_capacity = capacity;
        }
        // The part grows by the `bytes` behind it.
        void extend(std::size_t bytes) { m_capacity += bytes; }
        // Empties the buffer, which then has no part.
        void clear() { place(nullptr, 0); }

    private:
        char* m_bytes = nullptr;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };
    struct Bucket {
        std::unique_ptr<OutputFile> file;
        LineBuffer buffer;
        std::uint64_t sizeOnDisk = 0; // the file's size after the last complete round
        std::filesystem::path name;   // the file's name in the folder
        std::size_t share = 0;        // the part it is given in a round, from the last one
    };
    // The bucket of a character for a line that finds none at hand: throws when the files
    // were given up, opens the bucket when the character has none yet.
    Bucket& firstLineBucket(char bucketCharacter);
    // The bucket of a character that has no file yet: one whose file the file system takes for
    // the same name, or a new one.
    Bucket& openBucket(char bucketCharacter);
    // Where the bucket's file is now: its staged name until it is published.
    std::filesystem::path pathOf(const Bucket& bucket) const;
    std::filesystem::path stagedPath(const Bucket& bucket) const;
    std::filesystem::path stagedPath(const std::filesystem::path& name) const;
    // Writes the manifest of the closed files (see close()).
    void writeManifestFile();
    std::filesystem::path keptPath(const std::filesystem::path& name) const;
    // Gives `bucket` room for a line of `lineBytes`: a part of the round's memory, or more of
    // it when its part is the last one given; else the round is written and a new one begun.
    void makeRoom(Bucket& bucket, std::size_t lineBytes);
    // Cuts the files written in a failed round back to their sizes after the last complete
    // one (or, when that fails, deletes them all) and throws the write's failure.
    [[noreturn]] void failRound(Bucket& failed, std::size_t attempted, int reason);

    FileSystem& m_fileSystem;
    std::filesystem::path m_folder;
    std::size_t m_roundBytes;
    std::array<Bucket*, 256> m_bucketOf{};         // the bucket of each character, once it has one
    std::vector<std::unique_ptr<Bucket>> m_opened; // in the order their files were created
    std::function<void()> m_wait;                  // called before writing beyond m_freeBeforeWait
    std::uint64_t m_freeBeforeWait = 0;
    std::uint64_t m_writtenBytes = 0; // by the rounds so far
    std::shared_ptr<char[]> m_round;  // the round's memory, from the first line on
    std::size_t m_given = 0;          // of it, given to the buckets' parts
    std::int64_t m_lastAppended = 0;  // the record of the last line appended
    std::int64_t m_recordsOnDisk = 0; // records 1 to this are in the files on disk
    bool m_failed = false;            // a round failed: nothing more is written
    bool m_staged = false;            // written under staged names, published at the end
    bool m_published = false;
    std::optional<Layout> m_manifestLayout; // written by close() when set
    bool m_manifestStaged = false;          // a staged manifest waits for publish()
};

} // namespace adif2trovak

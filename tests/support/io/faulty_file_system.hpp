#pragma once

// A file system that passes every operation on to another one, except those chosen to fail, and
// that counts the files it has open so a test can see every file closed again. Failures come as
// real ones do: one call that fails, a write that gets part of its bytes out, a device that
// fills up.

#include "io/platform/file_system.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace adif2trovak::testing_support {

/// The file operations of a run that a test can make fail.
enum class FileOp {
    OpenInput,    // openRead (the name check's, whose file the run reads)
    Read,         // one read of the input, a block or less
    Seek,         // a seek in the input
    CreateFolder, // createFolder
    Delete,       // an entry moved or removed through a folder handle (the old bucket files
                  // of an export in place moved aside, put back, deleted; a leftover cleared)
    OpenFolder,   // a folder opened as a handle (openFolder, of the file system or a handle)
    MakeFolder,   // makeUniqueFolder (the hidden folder the old bucket files move into)
    FreeSpace,    // the contents of a deleted file let go (a held file released)
    OpenBucket,   // createFile
    Write,        // one write of a bucket file (a round of its buffered lines)
    Truncate,     // cutting a bucket file back after a failed write
    Close,        // the explicit close of a bucket file
    Lock,         // lockFolder
    Replace,      // renameFile (a staged file takes its bucket name, or an old one comes back)
    Link,         // hardLink (an old bucket file kept under a second name)
    Remove,       // removeName
    SyncFile,     // sync of a bucket file, made durable before it takes its bucket name
    SyncFolder,   // syncFolderNames or a handle's sync, making a folder's names durable
    Count,        // the number of operations above
};

class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner = realFileSystem()) : m_inner(inner) {}

    /// The `n`th call (counted from 1 over the life of this object) of `op` fails; the calls
    /// before and after it pass on to the inner file system. A failing call does nothing,
    /// except a failing write, which first writes the bytes set by `writePartly`. The reason,
    /// unless given: EPERM for Delete (a file the system will not let go, as an immutable one),
    /// EIO for the others.
    void failCall(FileOp op, int n, int errorNumber = 0) {
        m_failOp = op;
        m_failAt = n;
        m_failReason = errorNumber != 0 ? errorNumber : op == FileOp::Delete ? EPERM : EIO;
    }
    /// Every call of `op` fails with the reason `errorNumber`, as a call the file system does
    /// not offer at all (no hard links on FAT).
    void failEvery(FileOp op, int errorNumber) {
        m_alwaysFailingOp = op;
        m_alwaysFailingReason = errorNumber;
    }
    /// Each read hands out at most this many bytes, so that a run needs many reads.
    void limitReads(std::size_t bytes) { m_readLimit = bytes; }
    /// The failing write writes this many bytes of its data before it fails.
    void writePartly(std::size_t bytes) { m_partialWriteBytes = bytes; }
    /// The bucket files together may hold this many bytes, as on a small device: a write
    /// that would go beyond writes what still fits and fails with ENOSPC. Cutting a file back
    /// frees its bytes again.
    void fillAfter(std::uint64_t bytes) { m_capacity = bytes; }
    /// Runs `action` just before the `n`th call of `op` passes on (to change the file while it
    /// is read, or to send a signal in the middle of a write); each action set runs at its call.
    void beforeCall(FileOp op, int n, std::function<void()> action) {
        m_actions.push_back({op, n, std::move(action)});
    }
    /// The same for the `n`th read of the input.
    void beforeRead(int n, std::function<void()> action) {
        beforeCall(FileOp::Read, n, std::move(action));
    }

    int calls(FileOp op) const { return m_calls[index(op)]; }
    /// Files opened through this object and not yet closed (or destroyed).
    int openFiles() const { return m_openFiles; }

    std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) override {
        if (fails(FileOp::OpenInput)) {
            return nullptr;
        }
        auto file = m_inner.openRead(path);
        if (!file) {
            return nullptr;
        }
        return std::make_unique<Input>(*this, std::move(file));
    }
    bool createFolder(const std::filesystem::path& path) override {
        return !fails(FileOp::CreateFolder) && m_inner.createFolder(path);
    }
    std::uint64_t availableBytes(const std::filesystem::path& folder) override {
        return m_inner.availableBytes(folder);
    }
    bool sameEntryName(const std::filesystem::path& a,
                       const std::filesystem::path& b) const override {
        return m_inner.sameEntryName(a, b);
    }
    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        if (fails(FileOp::OpenBucket)) {
            return nullptr;
        }
        auto file = m_inner.createFile(path);
        if (!file) {
            return nullptr;
        }
        return std::make_unique<Output>(*this, std::move(file));
    }
    std::optional<ForeignLink> foreignLinkOnTheWay(const std::filesystem::path& folder) override {
        return m_inner.foreignLinkOnTheWay(folder);
    }
    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override {
        if (fails(FileOp::Lock)) {
            return nullptr;
        }
        return m_inner.lockFolder(folder);
    }
    std::error_code renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
        return fails(FileOp::Replace) ? failure() : m_inner.renameFile(from, to);
    }
    std::error_code hardLink(const std::filesystem::path& existing,
                             const std::filesystem::path& name) override {
        return fails(FileOp::Link) ? failure() : m_inner.hardLink(existing, name);
    }
    std::error_code removeName(const std::filesystem::path& path) override {
        return fails(FileOp::Remove) ? failure() : m_inner.removeName(path);
    }
    std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                             std::error_code& error) override {
        if (fails(FileOp::OpenFolder)) {
            error = fileErrorCode(errno);
            return nullptr;
        }
        return wrap(m_inner.openFolder(folder, error));
    }
    std::error_code readFolder(const std::filesystem::path& folder,
                               std::vector<FolderEntry>& entries) override {
        return m_inner.readFolder(folder, entries);
    }
    std::error_code syncFolderNames(const std::filesystem::path& folder) override {
        return fails(FileOp::SyncFolder) ? failure() : m_inner.syncFolderNames(folder);
    }

private:
    static std::size_t index(FileOp op) { return static_cast<std::size_t>(op); }

    // Counts the call and runs the action set for it; true when it is the one chosen to fail
    // (errno then says why: EIO unless told otherwise).
    bool fails(FileOp op) {
        const int n = ++m_calls[index(op)];
        for (const auto& action : m_actions) {
            if (op == action.op && n == action.at) {
                action.run();
            }
        }
        if (op == m_failOp && n == m_failAt) {
            errno = m_failReason;
            return true;
        }
        if (op == m_alwaysFailingOp) {
            errno = m_alwaysFailingReason;
            return true;
        }
        return false;
    }

    // The reason of the call that fails, as a handle's primitives return it.
    std::error_code failure() const { return fileErrorCode(errno); }

    // A folder handle of the inner file system, its calls counted and failed as the file
    // system's own.
    class Folder final : public FolderHandle {
    public:
        Folder(FaultyFileSystem& owner, std::unique_ptr<FolderHandle> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        std::error_code list(std::vector<FolderEntry>& entries) override {
            return m_inner->list(entries);
        }
        std::unique_ptr<FolderHandle> openFolder(std::string_view name,
                                                 std::error_code& error) override {
            if (m_owner.fails(FileOp::OpenFolder)) {
                error = m_owner.failure();
                return nullptr;
            }
            return m_owner.wrap(m_inner->openFolder(name, error));
        }
        std::error_code makeUniqueFolder(std::string_view prefix, std::string& name) override {
            return m_owner.fails(FileOp::MakeFolder) ? m_owner.failure()
                                                     : m_inner->makeUniqueFolder(prefix, name);
        }
        std::error_code moveTo(std::string_view name, FolderHandle& to) override {
            return m_owner.fails(FileOp::Delete)
                       ? m_owner.failure()
                       : m_inner->moveTo(name, *dynamic_cast<Folder&>(to).m_inner);
        }
        std::error_code remove(std::string_view name) override {
            return m_owner.fails(FileOp::Delete) ? m_owner.failure() : m_inner->remove(name);
        }
        std::error_code removeFolder(std::string_view name) override {
            return m_owner.fails(FileOp::Delete) ? m_owner.failure() : m_inner->removeFolder(name);
        }
        std::error_code mayRemove(std::string_view name) override {
            return m_inner->mayRemove(name);
        }
        std::unique_ptr<HeldFile> hold(std::string_view name) override {
            auto held = m_inner->hold(name);
            if (!held) {
                return nullptr;
            }
            return std::make_unique<Held>(m_owner, std::move(held));
        }
        std::error_code sync() override {
            return m_owner.fails(FileOp::SyncFolder) ? m_owner.failure() : m_inner->sync();
        }

    private:
        FaultyFileSystem& m_owner;
        std::unique_ptr<FolderHandle> m_inner;
    };
    std::unique_ptr<FolderHandle> wrap(std::unique_ptr<FolderHandle> inner) {
        return inner ? std::make_unique<Folder>(*this, std::move(inner)) : nullptr;
    }

    // A deleted file's contents held by the inner file system; letting them go counts as
    // FreeSpace (and runs its action, on whatever thread lets them go).
    class Held final : public HeldFile {
    public:
        Held(FaultyFileSystem& owner, std::unique_ptr<HeldFile> inner)
            : m_owner(owner), m_inner(std::move(inner)) {}
        ~Held() override {
            m_owner.fails(FileOp::FreeSpace);
            m_inner.reset();
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        FaultyFileSystem& m_owner;
        std::unique_ptr<HeldFile> m_inner;
    };

    // Keeps the open-file count for the life of a wrapped file.
    class Tracked {
    public:
        explicit Tracked(FaultyFileSystem& owner) : m_owner(owner) { ++m_owner.m_openFiles; }
        ~Tracked() { release(); }
        Tracked(const Tracked&) = delete;
        Tracked& operator=(const Tracked&) = delete;
        void release() {
            if (m_open) {
                m_open = false;
                --m_owner.m_openFiles;
            }
        }

    protected:
        FaultyFileSystem& m_owner;

    private:
        bool m_open = true;
    };

    class Input final : public InputFile, Tracked {
    public:
        Input(FaultyFileSystem& owner, std::unique_ptr<InputFile> file)
            : Tracked(owner), m_file(std::move(file)) {}
        std::uint64_t size() const override { return m_file->size(); }
        std::ptrdiff_t read(char* buffer, std::size_t size) override {
            if (m_owner.fails(FileOp::Read)) {
                return -1;
            }
            return m_file->read(buffer, std::min(size, m_owner.m_readLimit));
        }
        bool seek(std::uint64_t offset) override {
            return !m_owner.fails(FileOp::Seek) && m_file->seek(offset);
        }

    private:
        std::unique_ptr<InputFile> m_file;
    };

    class Output final : public OutputFile, Tracked {
    public:
        Output(FaultyFileSystem& owner, std::unique_ptr<OutputFile> file)
            : Tracked(owner), m_file(std::move(file)) {}
        ~Output() override { m_owner.m_used -= m_size; }
        // A failing write may first write part of the data, as a disk that fills up does.
        std::size_t write(const char* data, std::size_t size) override {
            std::size_t allowed = size;
            if (m_owner.fails(FileOp::Write)) {
                allowed = std::min(size, m_owner.m_partialWriteBytes);
            }
            allowed = static_cast<std::size_t>(
                std::min<std::uint64_t>(allowed, m_owner.m_capacity - m_owner.m_used));
            const std::size_t written = allowed == 0 ? 0 : m_file->write(data, allowed);
            m_size += written;
            m_owner.m_used += written;
            if (written < size) {
                errno = allowed < size ? ENOSPC : errno;
            }
            return written;
        }
        bool truncate(std::uint64_t size) override {
            if (m_owner.fails(FileOp::Truncate) || !m_file->truncate(size)) {
                return false;
            }
            if (size < m_size) {
                m_owner.m_used -= m_size - size;
                m_size = size;
            }
            return true;
        }
        bool sync() override { return !m_owner.fails(FileOp::SyncFile) && m_file->sync(); }
        void startSync() override { m_file->startSync(); }
        // A failing close still gives the file back, as a close that reports an error does.
        bool close() override {
            const bool failed = m_owner.fails(FileOp::Close);
            const bool closed = m_file->close();
            release();
            return closed && !failed;
        }

    private:
        std::unique_ptr<OutputFile> m_file;
        std::uint64_t m_size = 0; // the bytes this file holds on the "device"
    };

    FileSystem& m_inner;
    FileOp m_failOp = FileOp::OpenInput;
    int m_failAt = 0;
    int m_failReason = EIO;
    FileOp m_alwaysFailingOp = FileOp::Count;
    int m_alwaysFailingReason = 0;
    std::size_t m_readLimit = static_cast<std::size_t>(-1);
    std::size_t m_partialWriteBytes = 0;
    std::uint64_t m_capacity = static_cast<std::uint64_t>(-1);
    std::uint64_t m_used = 0; // bytes the bucket files hold on the "device"
    struct Action {
        FileOp op;
        int at;
        std::function<void()> run;
    };
    std::vector<Action> m_actions;
    std::array<int, static_cast<std::size_t>(FileOp::Count)> m_calls{};
    int m_openFiles = 0;
};

} // namespace adif2trovak::testing_support

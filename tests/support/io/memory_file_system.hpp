#pragma once

// A file system held in memory: folders and files by their normalised path (as the system's
// own path type holds it, so wide names on Windows too). Every primitive of the seam is its own,
// so a test or the fuzzer never reaches the disk through it; it counts open files and records
// where the run tried to write. It can model a power cut at a chosen operation (crashAt): what a
// file held that was not synced is lost, and the names of a folder since its last sync are all
// kept or all dropped.

#include "io/platform/file_system.hpp"
#include "io/text/code_page.hpp"
#include "memory_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace adif2trovak::testing_support {

class MemoryFileSystem : public FileSystem {
public:
    /// Each read hands out at most this many bytes.
    std::size_t readLimit = static_cast<std::size_t>(-1);
    std::map<std::filesystem::path, std::string> files; // by key()
    std::set<std::filesystem::path> folders;            // by key()
    int openFiles = 0;
    int fileSyncs = 0;   // files made durable
    int folderSyncs = 0; // folders whose names were made durable

    /// The files of one folder, by name (UTF-8): name -> bytes.
    std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) const {
        std::map<std::string, std::string> found;
        for (const auto& [path, bytes] : files) {
            if (path.parent_path() == key(folder)) {
                found[pathUtf8(path.filename())] = bytes;
            }
        }
        return found;
    }

    /// Thrown out of the operation at which the power is cut.
    struct PowerCut {};
    /// Everything as it is now is on the device.
    void makeDurable() {
        m_durableNames.clear();
        for (const auto& [name, bytes] : files) {
            const int file = fileOf(name);
            m_synced[file] = bytes;
            m_durableNames[name] = file;
        }
        m_operations = 0;
    }
    /// The `n`th change from now on (a file created, written, cut, synced or closed, a name
    /// renamed, linked or removed, a folder made, removed or synced; counted from 1) does not
    /// happen: the power is cut. The files become what the device holds (their synced bytes, under
    /// the names the folders' last syncs made durable, or, with `namesKept`, under every name as it
    /// stood), PowerCut is thrown, and every later change fails until restart().
    void crashAt(int n, bool namesKept) {
        m_crashAt = n;
        m_namesKept = namesKept;
        m_operations = 0;
    }
    bool crashed() const { return m_crashed; }
    /// The machine is up again, with the files as the power cut left them.
    void restart() {
        m_crashed = false;
        m_crashAt = 0;
    }

    /// The path under which a file or folder is held.
    static std::filesystem::path key(const std::filesystem::path& path) {
        return path.lexically_normal();
    }

    std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) override {
        const auto it = files.find(key(path));
        if (it == files.end()) {
            return nullptr;
        }
        return std::make_unique<Input>(*this, it->second);
    }
    bool createFolder(const std::filesystem::path& path) override {
        const std::filesystem::path k = key(path);
        if (folders.count(k) != 0 || files.count(k) != 0) {
            errno = EEXIST;
            return false;
        }
        if (folders.count(key(path.parent_path())) == 0) {
            errno = ENOENT;
            return false;
        }
        folders.insert(k);
        return true;
    }
    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        const std::filesystem::path k = key(path);
        if (folders.count(k) != 0 || files.count(k) != 0 ||
            folders.count(key(path.parent_path())) == 0 || !change()) {
            return nullptr;
        }
        m_fileOf[k] = ++m_lastFile;
        return std::make_unique<Output>(*this, files[k], m_lastFile);
    }
    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override {
        if (folders.count(key(folder)) == 0) {
            errno = ENOENT;
            return nullptr;
        }
        return std::make_unique<FolderLock>();
    }
    /// A device of no known size, as the machine's file system says of a folder it cannot
    /// look at.
    std::uint64_t availableBytes(const std::filesystem::path&) override { return 0; }
    std::unique_ptr<FolderHandle> openFolder(const std::filesystem::path& folder,
                                             std::error_code& error) override {
        if (folders.count(key(folder)) == 0) {
            error = fileErrorCode(files.count(key(folder)) != 0 ? ENOTDIR : ENOENT);
            return nullptr;
        }
        error = {};
        return std::make_unique<Folder>(*this, key(folder));
    }
    std::error_code readFolder(const std::filesystem::path& folder,
                               std::vector<FolderEntry>& entries) override {
        const std::filesystem::path k = key(folder);
        if (folders.count(k) == 0) {
            return fileErrorCode(ENOENT);
        }
        for (const auto& file : files) {
            if (file.first.parent_path() == k) {
                entries.push_back({pathUtf8(file.first.filename()), false, false, true});
            }
        }
        for (const auto& inner : folders) {
            if (inner.parent_path() == k && inner != k) {
                entries.push_back({pathUtf8(inner.filename()), true});
            }
        }
        return {};
    }
    std::error_code renameFile(const std::filesystem::path& from,
                               const std::filesystem::path& to) override {
        const auto it = files.find(key(from));
        if (it == files.end() || folders.count(key(to)) != 0) {
            return fileErrorCode(it == files.end() ? ENOENT : EISDIR);
        }
        if (!change()) {
            return fileErrorCode(EIO);
        }
        const int file = fileOf(key(from));
        std::string bytes = std::move(it->second);
        files.erase(it);
        m_fileOf.erase(key(from));
        files[key(to)] = std::move(bytes);
        m_fileOf[key(to)] = file;
        return {};
    }
    std::error_code hardLink(const std::filesystem::path& existing,
                             const std::filesystem::path& name) override {
        const auto it = files.find(key(existing));
        if (it == files.end() || files.count(key(name)) != 0 || folders.count(key(name)) != 0) {
            return fileErrorCode(it == files.end() ? ENOENT : EEXIST);
        }
        if (!change()) {
            return fileErrorCode(EIO);
        }
        // The second name's bytes are a copy: no file is written once it has two names.
        files[key(name)] = it->second;
        m_fileOf[key(name)] = fileOf(key(existing));
        return {};
    }
    std::error_code removeName(const std::filesystem::path& path) override {
        if (files.count(key(path)) == 0) {
            return fileErrorCode(folders.count(key(path)) != 0 ? EISDIR : ENOENT);
        }
        if (!change()) {
            return fileErrorCode(EIO);
        }
        files.erase(key(path));
        m_fileOf.erase(key(path));
        return {};
    }
    std::error_code syncFolderNames(const std::filesystem::path& folder) override {
        const std::filesystem::path k = key(folder);
        if (folders.count(k) == 0) {
            return fileErrorCode(ENOENT);
        }
        if (!change()) {
            return fileErrorCode(EIO);
        }
        std::erase_if(m_durableNames,
                      [&](const auto& entry) { return entry.first.parent_path() == k; });
        for (const auto& [name, file] : m_fileOf) {
            if (name.parent_path() == k) {
                m_durableNames[name] = file;
            }
        }
        ++folderSyncs;
        return {};
    }

private:
    // Counts a change; false (errno EIO) after a power cut, which it makes at the change chosen.
    bool change() {
        if (m_crashed) {
            errno = EIO;
            return false;
        }
        if (m_crashAt != 0 && ++m_operations == m_crashAt) {
            std::map<std::filesystem::path, std::string> left;
            for (const auto& [name, file] : m_namesKept ? m_fileOf : m_durableNames) {
                left[name] = m_synced[file];
            }
            files = std::move(left);
            m_fileOf = m_durableNames = {};
            for (const auto& entry : files) {
                m_durableNames[entry.first] = fileOf(entry.first);
                m_synced[m_durableNames[entry.first]] = entry.second;
            }
            m_crashed = true;
            throw PowerCut{};
        }
        return true;
    }
    // The file that the name `name` (a key) stands for, made when a test put it there itself.
    int fileOf(const std::filesystem::path& name) {
        const auto it = m_fileOf.find(name);
        return it != m_fileOf.end() ? it->second : (m_fileOf[name] = ++m_lastFile);
    }

    std::map<std::filesystem::path, int> m_fileOf;       // each name's file
    std::map<int, std::string> m_synced;                 // each file's bytes on the device
    std::map<std::filesystem::path, int> m_durableNames; // the names on the device
    int m_lastFile = 0;
    int m_operations = 0;
    int m_crashAt = 0;
    bool m_namesKept = false;
    bool m_crashed = false;

    // A folder of this file system, held by its key; what it names stays that folder. Each
    // change made through it counts as one, as those by path do.
    class Folder final : public FolderHandle {
    public:
        Folder(MemoryFileSystem& owner, std::filesystem::path folder)
            : m_owner(owner), m_folder(std::move(folder)) {}
        std::error_code list(std::vector<FolderEntry>& entries) override {
            return m_owner.readFolder(m_folder, entries);
        }
        std::unique_ptr<FolderHandle> openFolder(std::string_view name,
                                                 std::error_code& error) override {
            return m_owner.openFolder(entry(name), error);
        }
        std::error_code makeUniqueFolder(std::string_view prefix, std::string& name) override {
            for (int n = 1;; ++n) {
                name = std::string(prefix) + std::to_string(n);
                const auto k = entry(name);
                if (m_owner.folders.count(k) == 0 && m_owner.files.count(k) == 0) {
                    if (!m_owner.change()) {
                        return fileErrorCode(EIO);
                    }
                    m_owner.folders.insert(k);
                    return {};
                }
            }
        }
        std::error_code moveTo(std::string_view name, FolderHandle& to) override {
            const auto& into = dynamic_cast<Folder&>(to);
            return m_owner.renameFile(entry(name), into.entry(name));
        }
        std::error_code remove(std::string_view name) override {
            return m_owner.removeName(entry(name));
        }
        std::error_code removeFolder(std::string_view name) override {
            const auto k = entry(name);
            if (m_owner.folders.count(k) == 0) {
                return fileErrorCode(m_owner.files.count(k) != 0 ? ENOTDIR : ENOENT);
            }
            const auto inside = [&](const std::filesystem::path& path) {
                return path.parent_path() == k;
            };
            if (std::any_of(m_owner.files.begin(), m_owner.files.end(),
                            [&](const auto& file) { return inside(file.first); }) ||
                std::any_of(m_owner.folders.begin(), m_owner.folders.end(), inside)) {
                return fileErrorCode(ENOTEMPTY);
            }
            if (!m_owner.change()) {
                return fileErrorCode(EIO);
            }
            m_owner.folders.erase(k);
            return {};
        }
        std::error_code mayRemove(std::string_view) override { return {}; }
        std::error_code sync() override { return m_owner.syncFolderNames(m_folder); }

    private:
        std::filesystem::path entry(std::string_view name) const {
            return key(m_folder / utf8Path(name));
        }
        MemoryFileSystem& m_owner;
        std::filesystem::path m_folder; // a key
    };

    class Input final : public InputFile {
    public:
        Input(MemoryFileSystem& owner, const std::string& bytes) : m_owner(owner), m_file(bytes) {
            ++m_owner.openFiles;
        }
        ~Input() override { --m_owner.openFiles; }
        Input(const Input&) = delete;
        Input& operator=(const Input&) = delete;
        std::ptrdiff_t read(char* buffer, std::size_t size) override {
            return m_file.read(buffer, std::min(size, m_owner.readLimit));
        }
        std::uint64_t size() const override { return m_file.size(); }
        bool seek(std::uint64_t offset) override { return m_file.seek(offset); }

    private:
        MemoryFileSystem& m_owner;
        MemoryInputFile m_file;
    };

    class Output final : public OutputFile {
    public:
        Output(MemoryFileSystem& owner, std::string& bytes, int file)
            : m_owner(owner), m_bytes(&bytes), m_file(file) {
            ++m_owner.openFiles;
        }
        // A file let go without a close of its own is closed without counting as a change.
        ~Output() override {
            if (m_bytes != nullptr) {
                m_bytes = nullptr;
                --m_owner.openFiles;
            }
        }
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        std::size_t write(const char* data, std::size_t size) override {
            if (m_bytes == nullptr || !m_owner.change()) {
                return 0;
            }
            m_bytes->append(data, size);
            return size;
        }
        bool truncate(std::uint64_t size) override {
            if (m_bytes == nullptr || !m_owner.change()) {
                return false;
            }
            m_bytes->resize(std::min<std::size_t>(m_bytes->size(), size));
            return true;
        }
        bool sync() override {
            if (m_bytes == nullptr || !m_owner.change()) {
                return false;
            }
            m_owner.m_synced[m_file] = *m_bytes;
            ++m_owner.fileSyncs;
            return true;
        }
        bool close() override {
            if (m_bytes == nullptr) {
                return false;
            }
            const bool closed = m_owner.change();
            m_bytes = nullptr;
            --m_owner.openFiles;
            return closed;
        }

    private:
        MemoryFileSystem& m_owner;
        std::string* m_bytes;
        int m_file; // the file this writes, whatever its name
    };
};

} // namespace adif2trovak::testing_support

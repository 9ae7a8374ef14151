#pragma once

// A file system held in memory: folders and files by their normalised path (as the system's
// own path type holds it, so wide names on Windows too). It keeps a test or the fuzzer off the
// disk, counts open files and records where the run tried to write.

#include "io/code_page.hpp"
#include "io/file_system.hpp"
#include "memory_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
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
        if (folders.count(k) != 0 || files.count(k) != 0 ||
            folders.count(key(path.parent_path())) == 0) {
            return false;
        }
        folders.insert(k);
        return true;
    }
    std::optional<FileError> deleteTxtFiles(const std::filesystem::path& folder,
                                            const std::atomic<int>* /*stopRequest*/) override {
        const std::filesystem::path k = key(folder);
        if (folders.count(k) == 0) {
            return FileError{folder, ENOENT};
        }
        for (auto it = files.begin(); it != files.end();) {
            const bool txt = hasTxtExtension(pathUtf8(it->first.filename()));
            it = it->first.parent_path() == k && txt ? files.erase(it) : std::next(it);
        }
        return std::nullopt;
    }
    std::unique_ptr<OutputFile> createFile(const std::filesystem::path& path) override {
        const std::filesystem::path k = key(path);
        if (folders.count(k) != 0 || files.count(k) != 0 ||
            folders.count(key(path.parent_path())) == 0) {
            return nullptr;
        }
        return std::make_unique<Output>(*this, files[k]);
    }
    std::unique_ptr<FolderLock> lockFolder(const std::filesystem::path& folder) override {
        if (folders.count(key(folder)) == 0) {
            errno = ENOENT;
            return nullptr;
        }
        return std::make_unique<FolderLock>();
    }
    bool listFolder(const std::filesystem::path& folder,
                    std::vector<FolderEntry>& entries) override {
        const std::filesystem::path k = key(folder);
        if (folders.count(k) == 0) {
            errno = ENOENT;
            return false;
        }
        for (const auto& file : files) {
            if (file.first.parent_path() == k) {
                entries.push_back({pathUtf8(file.first.filename()), false});
            }
        }
        for (const auto& inner : folders) {
            if (inner.parent_path() == k && inner != k) {
                entries.push_back({pathUtf8(inner.filename()), true});
            }
        }
        return true;
    }
    bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
        const auto it = files.find(key(from));
        if (it == files.end() || folders.count(key(to)) != 0) {
            errno = it == files.end() ? ENOENT : EISDIR;
            return false;
        }
        std::string bytes = std::move(it->second);
        files.erase(it);
        files[key(to)] = std::move(bytes);
        return true;
    }
    bool linkFile(const std::filesystem::path& existing,
                  const std::filesystem::path& name) override {
        const auto it = files.find(key(existing));
        if (it == files.end() || files.count(key(name)) != 0 || folders.count(key(name)) != 0) {
            errno = it == files.end() ? ENOENT : EEXIST;
            return false;
        }
        // The second name's bytes are a copy: no file is written once it has two names.
        files[key(name)] = it->second;
        return true;
    }
    bool removeFile(const std::filesystem::path& path) override {
        if (files.erase(key(path)) == 0) {
            errno = folders.count(key(path)) != 0 ? EISDIR : ENOENT;
            return false;
        }
        return true;
    }
    bool syncFolder(const std::filesystem::path& folder) override {
        if (folders.count(key(folder)) == 0) {
            errno = ENOENT;
            return false;
        }
        ++folderSyncs;
        return true;
    }
    void removeLeftoverFolders(const std::filesystem::path&) override {}

private:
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
        Output(MemoryFileSystem& owner, std::string& bytes) : m_owner(owner), m_bytes(&bytes) {
            ++m_owner.openFiles;
        }
        ~Output() override { close(); }
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        std::size_t write(const char* data, std::size_t size) override {
            if (m_bytes == nullptr) {
                return 0;
            }
            m_bytes->append(data, size);
            return size;
        }
        bool truncate(std::uint64_t size) override {
            if (m_bytes == nullptr) {
                return false;
            }
            m_bytes->resize(std::min<std::size_t>(m_bytes->size(), size));
            return true;
        }
        bool sync() override {
            if (m_bytes == nullptr) {
                return false;
            }
            ++m_owner.fileSyncs;
            return true;
        }
        bool close() override {
            if (m_bytes == nullptr) {
                return false;
            }
            m_bytes = nullptr;
            --m_owner.openFiles;
            return true;
        }

    private:
        MemoryFileSystem& m_owner;
        std::string* m_bytes;
    };
};

} // namespace adif2trovak::testing_support

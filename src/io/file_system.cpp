#include "io/file_system.hpp"

#include "io/code_page.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace adif2trovak {

namespace {

// Whether a file name ends in ".txt" in any letter case.
bool hasTxtExtension(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    constexpr std::string_view kTxt = ".txt";
    for (std::size_t i = 0; i < kTxt.size(); ++i) {
        const char c = name[name.size() - kTxt.size() + i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kTxt[i]) {
            return false;
        }
    }
    return true;
}

class PosixInputFile final : public InputFile {
public:
    explicit PosixInputFile(int fd) : m_fd(fd) {}
    ~PosixInputFile() override { ::close(m_fd); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n < 0 ? -1 : n;
            }
        }
    }
    bool seek(std::uint64_t offset) override {
        return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
    }

private:
    int m_fd;
};

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : m_fd(fd) {}
    ~PosixOutputFile() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    std::size_t write(const char* data, std::size_t size) override {
        std::size_t written = 0;
        while (m_fd >= 0 && written < size) {
            const ssize_t n = ::write(m_fd, data + written, size - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        return written;
    }
    bool close() override {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int m_fd;
};

class RealFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> openRead(const std::filesystem::path& path) override {
        // O_NONBLOCK keeps a named pipe from holding the open; only regular files are input.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return nullptr;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        return std::make_unique<PosixInputFile>(fd);
    }

    bool createFolder(const std::filesystem::path& path) override {
        return ::mkdir(path.c_str(), 0777) == 0;
    }

    bool deleteTxtFiles(const std::filesystem::path& folder) override {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            return false;
        }
        bool allDeleted = true;
        for (const std::string& name : folderEntries(folder)) {
            if (!hasTxtExtension(name)) {
                continue;
            }
            const auto path = folder / name;
            if (std::filesystem::symlink_status(path, error).type() ==
                std::filesystem::file_type::directory) {
                continue;
            }
            if (::unlink(path.c_str()) != 0) {
                allDeleted = false;
            }
        }
        return allDeleted;
    }

    std::unique_ptr<OutputFile> openAppend(const std::filesystem::path& path) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            return nullptr;
        }
        return std::make_unique<PosixOutputFile>(fd);
    }
};

} // namespace

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::string systemTextToUtf8(std::string_view text) {
    return windows1252ToUtf8(text);
}

FileSystem& realFileSystem() {
    static RealFileSystem fileSystem;
    return fileSystem;
}

} // namespace adif2trovak

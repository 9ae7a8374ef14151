#include "io/platform/file_system.hpp"
#include "io/platform/folder_notifications.hpp"

#include <array>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace adif2trovak {

namespace {

// A Win32 reason as a FileError keeps it: negated.
int lastReason() {
    return -static_cast<int>(::GetLastError());
}

// ReadDirectoryChangesW's notifications on the folder.
class DirectoryChanges final : public FolderNotifications {
public:
    explicit DirectoryChanges(const WatchedEntry& entry)
        : FolderNotifications(entry), m_name(entry.name.wstring()) {
        // Sharing everything, so that the watch never stands in the way of the logger (nor of
        // the folder's removal, which then ends the watch).
        m_folderHandle = ::CreateFileW(m_folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (m_folderHandle == INVALID_HANDLE_VALUE) {
            throw FileFailure("cannot watch the folder", m_folder, lastReason());
        }
        m_changed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_changed == nullptr) {
            const int reason = lastReason();
            ::CloseHandle(m_folderHandle);
            throw FileFailure("cannot watch the folder", m_folder, reason);
        }
        // From the first request on, the system keeps the changes that come between two
        // requests, so none is lost while the caller works.
        try {
            request();
        } catch (...) {
            ::CloseHandle(m_changed);
            ::CloseHandle(m_folderHandle);
            throw;
        }
    }
    ~DirectoryChanges() override {
        if (m_pending && ::CancelIoEx(m_folderHandle, &m_overlapped)) {
            DWORD bytes = 0;
            ::GetOverlappedResult(m_folderHandle, &m_overlapped, &bytes, TRUE);
        }
        ::CloseHandle(m_changed);
        ::CloseHandle(m_folderHandle);
    }

private:
    std::optional<Report> waitOnce(std::optional<std::chrono::milliseconds> timeout) override {
        const std::array<HANDLE, 2> waits = {m_changed,
                                             static_cast<HANDLE>(m_stopSignals.wakeEvent())};
        const DWORD count = waits[1] != nullptr ? 2 : 1;
        const DWORD ready = ::WaitForMultipleObjects(
            count, waits.data(), FALSE, timeout ? static_cast<DWORD>(timeout->count()) : INFINITE);
        if (ready == WAIT_FAILED) {
            throw FileFailure("cannot watch the folder", m_folder, lastReason());
        }
        if (ready == WAIT_OBJECT_0 && readChanges()) {
            return Report::Changed;
        }
        if (ready == WAIT_TIMEOUT) {
            return Report::TimedOut;
        }
        return std::nullopt;
    }

    static constexpr DWORD kChanges =
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

    // Asks the system for the next changes of the folder's own entries.
    void request() {
        m_overlapped = OVERLAPPED{};
        m_overlapped.hEvent = m_changed;
        if (!::ReadDirectoryChangesW(m_folderHandle, m_buffer.data(),
                                     static_cast<DWORD>(m_buffer.size()), FALSE, kChanges, nullptr,
                                     &m_overlapped, nullptr)) {
            m_pending = false;
            throw FileFailure("cannot watch the folder", m_folder, lastReason());
        }
        m_pending = true;
    }

    // Takes the changes the system reported and asks for the next; true when one concerns
    // the file (or some were lost, which may have).
    bool readChanges() {
        DWORD bytes = 0;
        const BOOL done = ::GetOverlappedResult(m_folderHandle, &m_overlapped, &bytes, FALSE);
        m_pending = false;
        if (!done) {
            const DWORD reason = ::GetLastError();
            if (reason == ERROR_IO_INCOMPLETE) {
                m_pending = true;
                return false;
            }
            if (reason != ERROR_NOTIFY_ENUM_DIR) {
                // The folder was removed or can no longer be read: nothing in it can be
                // followed any more.
                throw FileFailure("the watched folder was removed or renamed", m_folder,
                                  -static_cast<int>(reason));
            }
            bytes = 0;
        }
        // No bytes: more changes came than the buffer held, and they were lost.
        bool concerned = bytes == 0;
        for (DWORD at = 0; bytes != 0;) {
            const auto* change =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(m_buffer.data() + at);
            const int length = static_cast<int>(change->FileNameLength / sizeof(WCHAR));
            // Names are compared as the file system does: without regard to letter case.
            if (::CompareStringOrdinal(change->FileName, length, m_name.c_str(),
                                       static_cast<int>(m_name.size()), TRUE) == CSTR_EQUAL) {
                concerned = true;
            }
            if (change->NextEntryOffset == 0) {
                break;
            }
            at += change->NextEntryOffset;
        }
        request();
        return concerned;
    }

    std::wstring m_name; // the file's name in the folder
    HANDLE m_folderHandle = INVALID_HANDLE_VALUE;
    HANDLE m_changed = nullptr; // set when the system has reported changes
    OVERLAPPED m_overlapped{};
    bool m_pending = false;
    alignas(DWORD) std::array<char, 64 * 1024> m_buffer{};
};

} // namespace

std::unique_ptr<FolderNotifications> watchFolder(const WatchedEntry& entry) {
    return std::make_unique<DirectoryChanges>(entry);
}

} // namespace adif2trovak

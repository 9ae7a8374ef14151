/*
 * Watches a folder through Linux inotify and tells a waiting caller when one named entry in it
 * changes. The constructor opens a non-blocking inotify instance and adds a single watch on the
 * folder, closing the instance again if that fails; the destructor closes it. Each waitOnce polls
 * the inotify descriptor together with the stop-signal wake descriptor, then drains every queued
 * event through readChanges. The folder itself being deleted, renamed or unmounted ends the watch
 * with a FileFailure.
 */
#include "io/platform/file_system.hpp"
#include "io/platform/folder_notifications.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace adif2trovak {

namespace {

// inotify's notifications on the folder.
class InotifyNotifications final : public FolderNotifications {
public:
    explicit InotifyNotifications(const WatchedEntry& entry)
        : FolderNotifications(entry), m_name(entry.name.string()) {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) {
            throw FileFailure("cannot watch the folder", m_folder, errno);
        }
        // Every way an entry can change; reads and opens of it (the export's own) are not
        // changes. IN_EXCL_UNLINK: a file deleted while still open does not keep reporting.
        constexpr std::uint32_t kChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                           IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        // IN_ONLYDIR makes the watch fail when m_folder is not a directory; IN_DELETE_SELF and
        // IN_MOVE_SELF let readChanges see the folder itself going away.
        if (::inotify_add_watch(m_inotify, m_folder.c_str(),
                                kChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK) < 0) {
            // close may overwrite errno, so the reason is kept first.
            const int reason = errno;
            ::close(m_inotify);
            throw FileFailure("cannot watch the folder", m_folder, reason);
        }
    }
    ~InotifyNotifications() override { ::close(m_inotify); }

private:
    std::optional<Report> waitOnce(std::optional<std::chrono::milliseconds> timeout) override {
        std::array<pollfd, 2> waits{
            {{m_inotify, POLLIN, 0}, {m_stopSignals.wakeDescriptor(), POLLIN, 0}}};
        // A negative wake descriptor is left out of the poll, so a watcher without stop signals
        // waits on inotify alone.
        const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
        const int ready =
            ::poll(waits.data(), count, timeout ? static_cast<int>(timeout->count()) : -1);
        if (ready < 0 && errno != EINTR) {
            throw FileFailure("cannot watch the folder", m_folder, errno);
        }
        // Events about other entries, a stop wake-up and EINTR all fall through to nullopt,
        // leaving the caller to decide whether to wait again.
        if (ready > 0 && (waits[0].revents & POLLIN) != 0 && readChanges()) {
            return Report::Changed;
        }
        if (ready == 0) {
            return Report::TimedOut;
        }
        return std::nullopt;
    }

    // Reads every notification waiting; true when one concerns the file (or some were lost,
    // which may have).
    bool readChanges() {
        bool concerned = false;
        alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // The descriptor is non-blocking, so EAGAIN means the queue is empty and the scan is
            // done.
            if (got <= 0) {
                if (got < 0 && errno != EAGAIN) {
                    throw FileFailure("cannot watch the folder", m_folder, errno);
                }
                return concerned;
            }
            for (ssize_t at = 0; at < got;) {
                inotify_event event{};
                // The header is copied out rather than cast; the name follows it, event.len bytes
                // padded with NULs, so the comparison with m_name stops at its end.
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof event;
                at += static_cast<ssize_t>(sizeof event + event.len);
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                    throw FileFailure("the watched folder was removed or renamed", m_folder,
                                      ENOENT);
                }
                if ((event.mask & IN_Q_OVERFLOW) != 0 || (event.len != 0 && m_name == name)) {
                    concerned = true;
                }
            }
        }
    }

    std::string m_name; // the file's name in the folder
    int m_inotify = -1;
};

} // namespace

std::unique_ptr<FolderNotifications> watchFolder(const WatchedEntry& entry) {
    return std::make_unique<InotifyNotifications>(entry);
}

} // namespace adif2trovak

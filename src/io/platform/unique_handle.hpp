#pragma once

// A handle of the system that one object owns: a POSIX descriptor, a Windows HANDLE.

namespace adif2trovak {

/// Owns `handle`: gives it to `close` when this goes, unless `holdsOne` says it is none (-1,
/// INVALID_HANDLE_VALUE). Neither copied nor moved.
///
///     using Descriptor = UniqueHandle<int, [](int fd) { return fd >= 0; }, ::close>;
template <typename Handle, auto holdsOne, auto close> class UniqueHandle {
public:
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    ~UniqueHandle() {
        if (holdsOne(m_handle)) {
            close(m_handle);
        }
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const { return m_handle; }

private:
    Handle m_handle;
};

} // namespace adif2trovak

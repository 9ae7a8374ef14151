#pragma once

// The record errors of a layout whose messages wait while another layout of the same run shows
// its own: kept in order, in bounded memory, and shown afterwards.

#include "run/front_end.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace adif2trovak {

/// Record errors (code, record number, CALL) in the order they came. Up to `memoryBytes` of them
/// are held in memory; past that they go to an anonymous temporary file, so that a log whose
/// every record is rejected takes no more memory than a clean one. Should no temporary file be
/// at hand, they stay in memory: each of them is still shown.
class DeferredRecordErrors {
public:
    /// What the memory holds at the most, unless told otherwise.
    static constexpr std::size_t kMemoryBytes = 1 << 20;

    explicit DeferredRecordErrors(std::size_t memoryBytes = kMemoryBytes);
    ~DeferredRecordErrors();
    DeferredRecordErrors(const DeferredRecordErrors&) = delete;
    DeferredRecordErrors& operator=(const DeferredRecordErrors&) = delete;

    /// One more error; its record number is higher than those before it.
    void add(const RecordErrorReport& error);
    /// Calls `show` for each error kept, in order, up to that of record `lastRecord`. May be
    /// called more than once; the errors stay.
    void replay(std::int64_t lastRecord,
                const std::function<void(const RecordErrorReport&)>& show) const;
    /// True once errors went to the temporary file.
    bool spilled() const { return m_spilledBytes != 0; }

private:
    // Moves what the memory holds to the temporary file; false when there is none to take it.
    bool spill();

    std::size_t m_memoryBytes;
    std::string m_memory; // each error: record number, code, CALL's length, CALL
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> m_file;
    std::uint64_t m_spilledBytes = 0;
    bool m_noFile = false; // a temporary file could not be made or written: memory it is
};

} // namespace adif2trovak

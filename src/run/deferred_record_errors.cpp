#include "run/deferred_record_errors.hpp"

#include "io/platform/file_system.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace adif2trovak {

namespace {

struct Header {
    std::int64_t recordNumber;
    std::int32_t code;
    std::uint32_t callLength;
};

// Reads the errors of `bytes` from `at` up to the last whole one: calls `show` for each up to
// record `lastRecord`; returns where the first one not whole begins, or npos once a record
// beyond `lastRecord` was reached.
std::size_t replayWhole(std::string_view bytes, std::size_t at, std::int64_t lastRecord,
                        const std::function<void(const RecordErrorReport&)>& show) {
    while (bytes.size() - at >= sizeof(Header)) {
        Header header{};
        std::memcpy(&header, bytes.data() + at, sizeof header);
        if (bytes.size() - at - sizeof header < header.callLength) {
            break;
        }
        if (header.recordNumber > lastRecord) {
            return std::string_view::npos;
        }
        show({header.code, header.recordNumber,
              bytes.substr(at + sizeof header, header.callLength)});
        at += sizeof header + header.callLength;
    }
    return at;
}

} // namespace

DeferredRecordErrors::DeferredRecordErrors(std::size_t memoryBytes) : m_memoryBytes(memoryBytes) {}

DeferredRecordErrors::~DeferredRecordErrors() = default;

void DeferredRecordErrors::add(const RecordErrorReport& error) {
    const Header header{error.recordNumber, error.code,
                        static_cast<std::uint32_t>(error.call.size())};
    if (!m_noFile && m_memory.size() + sizeof header + error.call.size() > m_memoryBytes &&
        !m_memory.empty()) {
        m_noFile = !spill();
    }
    m_memory.append(reinterpret_cast<const char*>(&header), sizeof header);
    m_memory.append(error.call);
}

bool DeferredRecordErrors::spill() {
    if (!m_file) {
        m_file.reset(anonymousTemporaryFile());
        if (!m_file) {
            return false;
        }
    }
    if (std::fwrite(m_memory.data(), 1, m_memory.size(), m_file.get()) != m_memory.size()) {
        return false;
    }
    m_spilledBytes += m_memory.size();
    m_memory.clear();
    return true;
}

void DeferredRecordErrors::replay(std::int64_t lastRecord,
                                  const std::function<void(const RecordErrorReport&)>& show) const {
    if (m_file) {
        // Read back a piece at a time; an error across two pieces is carried to the next.
        std::FILE* file = m_file.get();
        if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
            return;
        }
        std::vector<char> piece(std::max<std::size_t>(m_memoryBytes, 1 << 16));
        std::string carry;
        std::uint64_t left = m_spilledBytes;
        while (left > 0) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
            const std::size_t got = std::fread(piece.data(), 1, want, file);
            if (got == 0) {
                return;
            }
            left -= got;
            carry.append(piece.data(), got);
            const std::size_t at = replayWhole(carry, 0, lastRecord, show);
            if (at == std::string_view::npos) {
                (void)std::fseek(file, 0, SEEK_END);
                return;
            }
            carry.erase(0, at);
        }
        // Later writes go at the end again.
        (void)std::fseek(file, 0, SEEK_END);
    }
    (void)replayWhole(m_memory, 0, lastRecord, show);
}

} // namespace adif2trovak

/*
 * Serves a string's bytes as an input file, reading from a position that seek moves and each read
 * advances.
 */
#pragma once

// An input file held in memory, for reading tests.

#include "io/platform/file_system.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace adif2trovak::testing_support {

class MemoryInputFile : public InputFile {
public:
    explicit MemoryInputFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::ptrdiff_t read(char* buffer, std::size_t size) override {
        // Copies what is left, capped by the request: with 10 bytes at position 8, asking for 5
        // gives 2, and at the end a read returns 0.
        const std::size_t n = std::min(size, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool seek(std::uint64_t offset) override {
        // An offset equal to the size is accepted, so the next read returns 0.
        if (offset > m_bytes.size()) {
            return false;
        }
        m_pos = offset;
        return true;
    }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

} // namespace adif2trovak::testing_support

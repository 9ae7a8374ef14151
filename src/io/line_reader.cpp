#include "io/line_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace adif2trovak {

LineReader::LineReader(InputFile& input, std::size_t blockSize)
    : m_input(input), m_block(new char[blockSize]), m_blockSize(blockSize), m_end(input.size()) {}

void LineReader::takeFreeBlock() {
    if (m_block.use_count() == 1) {
        return;
    }
    m_keptBlocks.push_back(std::move(m_block));
    for (auto it = m_keptBlocks.begin(); it != m_keptBlocks.end(); ++it) {
        if (it->use_count() == 1) {
            m_block = std::move(*it);
            m_keptBlocks.erase(it);
            return;
        }
    }
    m_block.reset(new char[m_blockSize]);
}

bool LineReader::fill() {
    if (m_pos < m_len) {
        return true;
    }
    m_blockOffset += m_len;
    m_pos = 0;
    m_len = 0;
    m_endsKnown = false;
    if (m_blockOffset >= m_end) {
        // What was appended after the open is not part of this input.
        return false;
    }
    takeFreeBlock();
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_blockSize, m_end - m_blockOffset));
    const std::ptrdiff_t n = m_input.read(m_block.get(), wanted);
    if (n < 0) {
        throw FileFailure("cannot read the ADIF file", {}, errno);
    }
    if (n == 0) {
        throw FileFailure("the ADIF file became shorter while it was read");
    }
    m_len = static_cast<std::size_t>(n);
    return true;
}

bool LineReader::atEnd() {
    for (;;) {
        if (!fill()) {
            return true;
        }
        if (m_skipLf) {
            m_skipLf = false;
            if (m_block[m_pos] == '\n') {
                ++m_pos;
                continue;
            }
        }
        return false;
    }
}

LinePiece LineReader::next() {
    if (atEnd()) {
        return {};
    }
    // The next CR and the next LF are each found once and kept until passed, so a block of
    // many short lines is scanned once, whichever line ends it uses.
    const auto findFrom = [this](char c) {
        const void* hit = std::memchr(m_block.get() + m_pos, c, m_len - m_pos);
        return hit == nullptr
                   ? m_len
                   : static_cast<std::size_t>(static_cast<const char*>(hit) - m_block.get());
    };
    if (!m_endsKnown || m_nextCr < m_pos) {
        m_nextCr = findFrom('\r');
    }
    if (!m_endsKnown || m_nextLf < m_pos) {
        m_nextLf = findFrom('\n');
    }
    m_endsKnown = true;
    const std::size_t nextEnd = std::min(m_nextCr, m_nextLf);
    LinePiece piece;
    piece.offset = m_blockOffset + m_pos;
    piece.text = std::string_view(m_block.get() + m_pos, nextEnd - m_pos);
    if (nextEnd < m_len) {
        piece.endsLine = true;
        m_skipLf = m_block[nextEnd] == '\r';
        m_pos = nextEnd + 1;
    } else {
        m_pos = m_len;
    }
    return piece;
}

void LineReader::seek(std::uint64_t offset) {
    if (!m_input.seek(offset)) {
        throw FileFailure("cannot seek in the ADIF file", {}, errno);
    }
    m_blockOffset = offset;
    m_pos = 0;
    m_len = 0;
    m_endsKnown = false;
    m_skipLf = false;
}

} // namespace adif2trovak

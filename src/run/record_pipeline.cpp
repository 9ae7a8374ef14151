#include "run/record_pipeline.hpp"

#include "io/memory.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace adif2trovak {

namespace {

// The room of `count` entries of T at `at`, which is aligned for them.
template <typename T> std::span<T> entriesAt(char* at, std::size_t count) {
    T* const first = reinterpret_cast<T*>(at);
    std::uninitialized_default_construct_n(first, count);
    return {first, count};
}

} // namespace

void RecordPipelineBase::Batch::clear() {
    text.clear();
    records.clear();
    blocks.clear();
    lastBlock = nullptr;
    bytes = 0;
    linesSize = 0;
    calls.clear();
    outputs.clear();
}

RecordPipelineBase::RecordPipelineBase(QsoRecord& record, Emit emit, BatchLimits limits)
    : m_record(record), m_emit(std::move(emit)), m_limits(limits), m_workerRecord(record) {
    placeBatches();
    m_state[static_cast<std::size_t>(m_filling)] = State::Filling;
}

void RecordPipelineBase::placeBatches() {
    // A batch holds at most this many records: a single one when it is converted where it lies.
    const std::size_t count = std::max<std::size_t>(m_limits.records, 1);
    // The offsets of the tables, each aligned for its entries, then of the lines.
    std::size_t size = 0;
    const auto take = [&size](std::size_t bytes, std::size_t alignment) {
        size = (size + alignment - 1) / alignment * alignment;
        return std::exchange(size, size + bytes);
    };
    const std::size_t emitted = take(count * sizeof(ConvertedRecord), alignof(ConvertedRecord));
    std::array<std::size_t, kBatchCount> records{};
    std::array<std::size_t, kBatchCount> outputs{};
    std::array<std::size_t, kBatchCount> lines{};
    for (std::size_t i = 0; i < kBatchCount; ++i) {
        records[i] = take(count * sizeof(RecordText), alignof(RecordText));
        outputs[i] = take(count * sizeof(Output), alignof(Output));
    }
    const std::size_t linesRoom = count * kLineRoom + kLineBlockBytes;
    for (std::size_t i = 0; i < kBatchCount; ++i) {
        lines[i] = take(linesRoom, 1);
    }
    // All of it is written in the first batches of a log of some thousand records: in one huge
    // page, where it fits, it takes one page fault instead of several hundred.
    m_room = allocateBuffer(std::max(size, kHugePageBytes));
    char* const room = m_room.get();
    m_emitted.place(entriesAt<ConvertedRecord>(room + emitted, count));
    for (std::size_t i = 0; i < kBatchCount; ++i) {
        m_batches[i].records.place(entriesAt<RecordText>(room + records[i], count));
        m_batches[i].outputs.place(entriesAt<Output>(room + outputs[i], count));
        m_batches[i].lines = std::span<char>(room + lines[i], linesRoom);
    }
}

RecordPipelineBase::~RecordPipelineBase() {
    stopWorker();
}

void RecordPipelineBase::stopWorker() {
    if (m_worker.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

int RecordPipelineBase::earliestQueued() const {
    int found = -1;
    for (int k = 0; k < kBatchCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (m_state[i] == State::Queued &&
            (found < 0 || m_sequence[i] < m_sequence[static_cast<std::size_t>(found)])) {
            found = k;
        }
    }
    return found;
}

void RecordPipelineBase::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return earliestQueued() >= 0 || m_stopping; });
        if (m_stopping) {
            return;
        }
        try {
            convertQueued(lock, m_workerRecord);
        } catch (...) {
            // The batch stays unconverted; the caller's thread rethrows the error.
            m_error = std::current_exception();
            m_changed.notify_all();
            return;
        }
        m_changed.notify_all();
    }
}

void RecordPipelineBase::lineTooLong() {
    throw std::length_error("a converted line is longer than its room");
}

void RecordPipelineBase::keepCall(Batch& batch, const QsoRecord& record) {
    const std::string_view call = record.value(entry::Call);
    Output& output = batch.outputs.back();
    output.callOffset = static_cast<std::uint32_t>(batch.calls.size());
    output.callLength = static_cast<std::uint32_t>(call.size());
    batch.calls += call;
}

void RecordPipelineBase::emitBatch(Batch& batch) {
    // The room behind the last line lets every line be moved as one block.
    const char* const readableEnd = batch.lines.data() + batch.lines.size();
    m_emitted.clear();
    for (const Output& output : batch.outputs) {
        m_emitted.push_back(
            {std::string_view(batch.lines.data() + output.lineOffset, output.lineLength),
             output.bucket, output.recordError,
             std::string_view(batch.calls.data() + output.callOffset, output.callLength),
             readableEnd});
    }
    try {
        m_emit(m_emitted.entries());
    } catch (...) {
        m_failed = true;
        throw;
    }
    batch.clear();
}

void RecordPipelineBase::rethrowWorkerError() {
    if (m_error) {
        m_failed = true;
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void RecordPipelineBase::emitReady(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        int next = -1;
        for (int k = 0; k < kBatchCount; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (m_state[i] == State::Converted && m_sequence[i] == m_nextEmitted) {
                next = k;
            }
        }
        if (next < 0) {
            return;
        }
        lock.unlock();
        emitBatch(m_batches[static_cast<std::size_t>(next)]);
        lock.lock();
        m_state[static_cast<std::size_t>(next)] = State::Free;
        ++m_nextEmitted;
    }
}

bool RecordPipelineBase::convertQueued(std::unique_lock<std::mutex>& lock, QsoRecord& record) {
    const int job = earliestQueued();
    if (job < 0) {
        return false;
    }
    const auto i = static_cast<std::size_t>(job);
    m_state[i] = State::Converting;
    lock.unlock();
    try {
        convertBatch(m_batches[i], record);
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    m_state[i] = State::Converted;
    return true;
}

bool RecordPipelineBase::convertQueuedHere(std::unique_lock<std::mutex>& lock) {
    try {
        return convertQueued(lock, m_record);
    } catch (...) {
        // The batch stays unconverted, and so does every batch behind it.
        m_failed = true;
        throw;
    }
}

void RecordPipelineBase::queueFilling(std::unique_lock<std::mutex>& lock, bool startWorker) {
    const auto i = static_cast<std::size_t>(m_filling);
    m_state[i] = State::Queued;
    m_sequence[i] = m_nextSequence++;
    lock.unlock();
    m_changed.notify_all();
    if (startWorker && !m_worker.joinable()) {
        m_worker = std::thread([this] { workerLoop(); });
    }
    lock.lock();
}

void RecordPipelineBase::dispatch() {
    std::unique_lock lock(m_mutex);
    queueFilling(lock, true);
    // Emits what is ready and fills the first free batch; with none free, converts a queued
    // batch here rather than wait for the second thread.
    for (;;) {
        rethrowWorkerError();
        emitReady(lock);
        for (int k = 0; k < kBatchCount; ++k) {
            if (m_state[static_cast<std::size_t>(k)] == State::Free) {
                m_filling = k;
                m_state[static_cast<std::size_t>(k)] = State::Filling;
                return;
            }
        }
        if (!convertQueuedHere(lock)) {
            m_changed.wait(lock);
        }
    }
}

void RecordPipelineBase::add(std::string_view Linea, const std::shared_ptr<char[]>& block) {
    if (m_failed) {
        return;
    }
    if (Linea.size() > m_limits.bytes) {
        // A huge record is converted where it lies, not copied: first everything before it.
        finish();
        if (m_failed) {
            return;
        }
        Batch& single = m_batches[static_cast<std::size_t>(m_filling)];
        single.records.push_back({Linea.data(), 0, Linea.size()});
        try {
            convertBatch(single, m_record);
        } catch (...) {
            m_failed = true;
            throw;
        }
        emitBatch(single);
        return;
    }
    Batch& batch = m_batches[static_cast<std::size_t>(m_filling)];
    if (block) {
        // Converted where it lies: the batch keeps the block until it is emitted.
        if (batch.lastBlock != block.get()) {
            batch.blocks.push_back(block);
            batch.lastBlock = block.get();
        }
        batch.records.push_back({Linea.data(), 0, Linea.size()});
    } else {
        batch.records.push_back({nullptr, batch.text.size(), Linea.size()});
        batch.text.append(Linea);
    }
    batch.bytes += Linea.size();
    if (batch.records.size() >= m_limits.records || batch.bytes >= m_limits.bytes) {
        dispatch();
    }
}

void RecordPipelineBase::finish() {
    if (m_failed) {
        return;
    }
    std::unique_lock lock(m_mutex);
    if (!m_batches[static_cast<std::size_t>(m_filling)].records.empty()) {
        // A last batch is converted here unless the second thread runs already.
        queueFilling(lock, false);
    } else {
        m_state[static_cast<std::size_t>(m_filling)] = State::Free;
    }
    for (;;) {
        rethrowWorkerError();
        emitReady(lock);
        bool allFree = true;
        for (const State state : m_state) {
            allFree = allFree && state == State::Free;
        }
        if (allFree) {
            break;
        }
        if (!convertQueuedHere(lock)) {
            m_changed.wait(lock);
        }
    }
    m_filling = 0;
    m_state[0] = State::Filling;
}

} // namespace adif2trovak

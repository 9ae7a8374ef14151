#include "run/record_pipeline.hpp"

#include <utility>

namespace adif2trovak {

void RecordPipeline::Batch::clear() {
    text.clear();
    records.clear();
    blocks.clear();
    lastBlock = nullptr;
    bytes = 0;
    lines.clear();
    calls.clear();
    outputs.clear();
}

RecordPipeline::RecordPipeline(QsoRecord& record, Layout layout, Emit emit, BatchLimits limits)
    : RecordPipeline(record, RecordConverter(), std::move(emit), limits) {
    m_layout = layout;
}

RecordPipeline::RecordPipeline(QsoRecord& record, RecordConverter converter, Emit emit,
                               BatchLimits limits)
    : m_record(record), m_converter(std::move(converter)), m_emit(std::move(emit)),
      m_limits(limits), m_workerRecord(record) {
    m_state[static_cast<std::size_t>(m_filling)] = State::Filling;
}

RecordPipeline::~RecordPipeline() {
    if (m_worker.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

int RecordPipeline::earliestQueued() const {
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

void RecordPipeline::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        int job = -1;
        m_changed.wait(lock, [&] {
            job = earliestQueued();
            return job >= 0 || m_stopping;
        });
        if (m_stopping) {
            return;
        }
        const auto i = static_cast<std::size_t>(job);
        m_state[i] = State::Converting;
        lock.unlock();
        try {
            convertBatch(m_batches[i], m_workerRecord);
        } catch (...) {
            // The batch stays unconverted; the caller's thread rethrows the error.
            lock.lock();
            m_error = std::current_exception();
            m_changed.notify_all();
            return;
        }
        lock.lock();
        m_state[i] = State::Converted;
        m_changed.notify_all();
    }
}

void RecordPipeline::convert(std::string_view Linea, QsoRecord& record, Batch& out) const {
    const auto lineOffset = static_cast<std::uint32_t>(out.lines.size());
    // The run's own conversion is called directly, not through std::function, which cost
    // two calls a record.
    const Conversion conversion = m_converter ? m_converter(Linea, record, out.lines)
                                              : convertRecord(Linea, m_layout, record, out.lines);
    Output& output = out.outputs.emplace_back(
        Output{lineOffset, static_cast<std::uint32_t>(out.lines.size() - lineOffset), 0, 0,
               conversion.recordError, conversion.bucket});
    // The call names a record that is rejected, or whose line cannot be filed.
    if (conversion.recordError != 0 || !namesBucketFile(conversion.bucket)) {
        const std::string_view call = record.value(entry::Call);
        output.callOffset = static_cast<std::uint32_t>(out.calls.size());
        output.callLength = static_cast<std::uint32_t>(call.size());
        out.calls += call;
    }
}

void RecordPipeline::convertBatch(Batch& batch, QsoRecord& record) const {
    for (const RecordText& text : batch.records) {
        const char* data = text.inBlock != nullptr ? text.inBlock : batch.text.data() + text.offset;
        convert(std::string_view(data, text.size), record, batch);
    }
}

void RecordPipeline::emitBatch(Batch& batch) {
    // Room behind the last line, so that every line may be moved as one block.
    batch.lines.append(kLineBlockBytes, ' ');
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
        m_emit(m_emitted);
    } catch (...) {
        m_failed = true;
        throw;
    }
    batch.clear();
}

void RecordPipeline::rethrowWorkerError() {
    if (m_error) {
        m_failed = true;
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void RecordPipeline::emitReady(std::unique_lock<std::mutex>& lock) {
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

bool RecordPipeline::convertQueuedHere(std::unique_lock<std::mutex>& lock) {
    const int job = earliestQueued();
    if (job < 0) {
        return false;
    }
    const auto i = static_cast<std::size_t>(job);
    m_state[i] = State::Converting;
    lock.unlock();
    try {
        convertBatch(m_batches[i], m_record);
    } catch (...) {
        // The batch stays unconverted, and so does every batch behind it.
        lock.lock();
        m_failed = true;
        throw;
    }
    lock.lock();
    m_state[i] = State::Converted;
    return true;
}

void RecordPipeline::queueFilling(std::unique_lock<std::mutex>& lock, bool startWorker) {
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

void RecordPipeline::dispatch() {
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

void RecordPipeline::add(std::string_view Linea, const std::shared_ptr<char[]>& block) {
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
        try {
            convert(Linea, m_record, single);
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

void RecordPipeline::finish() {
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

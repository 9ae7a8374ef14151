#include "run/record_pipeline.hpp"

#include "output/log_line.hpp"
#include "record/extraction.hpp"

#include <utility>

namespace adif2trovak {

namespace {
// A batch is handed to the worker at this many records or bytes of record text; two batches
// bound the memory that records in flight take, whatever the size of the file.
constexpr std::size_t kBatchRecords = 4096;
constexpr std::size_t kBatchBytes = 1 << 20;
} // namespace

void RecordPipeline::Batch::clear() {
    text.clear();
    ends.clear();
    tags.clear();
    tagEnds.clear();
    lines.clear();
    calls.clear();
    outputs.clear();
}

RecordPipeline::RecordPipeline(QsoRecord& record, int callDxc, Emit emit)
    : m_record(record), CallDXC(callDxc), m_emit(std::move(emit)) {}

RecordPipeline::~RecordPipeline() {
    if (m_worker.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_handOver.notify_all();
        m_worker.join();
    }
}

void RecordPipeline::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_handOver.wait(lock, [this] { return m_job != nullptr || m_stopping; });
        if (m_job == nullptr) {
            return;
        }
        Batch* job = m_job;
        lock.unlock();
        try {
            convertBatch(*job);
        } catch (...) {
            lock.lock();
            m_error = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        m_job = nullptr;
        m_handOver.notify_all();
    }
}

void RecordPipeline::convert(std::string_view Linea, std::span<const FoundTag> tags, Batch& out) {
    const int recordError = legge_adif(Linea, tags, m_record);
    Output output{};
    output.lineOffset = static_cast<std::uint32_t>(out.lines.size());
    appendLogLine(m_record, CallDXC, out.lines);
    output.lineLength = static_cast<std::uint32_t>(out.lines.size() - output.lineOffset);
    output.bucket = bucketCharacter(m_record, CallDXC);
    output.recordError = recordError;
    if (recordError != 0) {
        const std::string& call = m_record.value(entry::Call);
        output.callOffset = static_cast<std::uint32_t>(out.calls.size());
        output.callLength = static_cast<std::uint32_t>(call.size());
        out.calls += call;
    }
    out.outputs.push_back(output);
}

void RecordPipeline::convertBatch(Batch& batch) {
    std::uint64_t start = 0;
    std::uint32_t tagStart = 0;
    for (std::size_t i = 0; i < batch.ends.size(); ++i) {
        const std::string_view Linea(batch.text.data() + start, batch.ends[i] - start);
        const std::span<const FoundTag> tags(batch.tags.data() + tagStart,
                                             batch.tagEnds[i] - tagStart);
        convert(Linea, tags, batch);
        start = batch.ends[i];
        tagStart = batch.tagEnds[i];
    }
}

void RecordPipeline::emitBatch(Batch& batch) {
    for (const Output& output : batch.outputs) {
        if (m_failed) {
            break;
        }
        const ConvertedRecord record{
            std::string_view(batch.lines.data() + output.lineOffset, output.lineLength),
            output.bucket, output.recordError,
            std::string_view(batch.calls.data() + output.callOffset, output.callLength)};
        try {
            m_emit(record);
        } catch (...) {
            m_failed = true;
            throw;
        }
    }
    batch.clear();
}

void RecordPipeline::waitForWorker() {
    if (m_converting < 0) {
        return;
    }
    std::unique_lock lock(m_mutex);
    m_handOver.wait(lock, [this] { return m_job == nullptr; });
    if (m_error) {
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void RecordPipeline::dispatch() {
    // The worker converts the batch just filled while the previous one, converted already,
    // is emitted here and then filled anew.
    waitForWorker();
    const int converted = m_converting;
    m_converting = m_filling;
    {
        const std::lock_guard lock(m_mutex);
        m_job = &m_batches[m_converting];
    }
    m_handOver.notify_all();
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { workerLoop(); });
    }
    m_filling = converted >= 0 ? converted : 1 - m_filling;
    if (converted >= 0) {
        emitBatch(m_batches[converted]);
    }
}

void RecordPipeline::add(std::string_view Linea, std::span<const FoundTag> tags) {
    if (m_failed) {
        return;
    }
    if (Linea.size() > kBatchBytes) {
        // A huge record is converted where it lies, not copied: first everything before it.
        finish();
        Batch& single = m_batches[m_filling];
        convert(Linea, tags, single);
        emitBatch(single);
        return;
    }
    Batch& batch = m_batches[m_filling];
    batch.text.append(Linea);
    batch.ends.push_back(batch.text.size());
    batch.tags.insert(batch.tags.end(), tags.begin(), tags.end());
    batch.tagEnds.push_back(static_cast<std::uint32_t>(batch.tags.size()));
    if (batch.ends.size() >= kBatchRecords || batch.text.size() >= kBatchBytes) {
        dispatch();
    }
}

void RecordPipeline::finish() {
    if (m_failed) {
        return;
    }
    if (!m_batches[m_filling].ends.empty()) {
        dispatch();
    }
    waitForWorker();
    if (m_converting >= 0) {
        const int converted = m_converting;
        m_converting = -1;
        emitBatch(m_batches[converted]);
    }
}

} // namespace adif2trovak

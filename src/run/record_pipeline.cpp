/*
 * Keeps one batch of record texts per scheduler slot, fills the batch that the scheduler names,
 * and submits it once it reaches the record or byte limit. Conversion writes each record's lines
 * into the batch's fixed line room and appends an Output for it. Emitting turns the Outputs into
 * ConvertedRecord views over the batch's lines and calls, passes them all to emit in one call, and
 * clears the batch for refilling. Every table and line room is taken from one arena when the
 * pipeline is built.
 */
#include "run/record_pipeline.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace adif2trovak {

void RecordPipelineBase::Batch::clear() {
    text.clear();
    records.clear();
    // Dropping the blocks releases this batch's hold on the input blocks that its texts lay in.
    blocks.clear();
    lastBlock = nullptr;
    bytes = 0;
    linesSize = 0;
    calls.clear();
    outputs.clear();
}

// m_workerRecord starts as a copy of the caller's record, so both threads convert from the same
// starting values.
RecordPipelineBase::RecordPipelineBase(QsoRecord& record, Emit emit, BatchLimits limits)
    : m_record(record), m_emit(std::move(emit)), m_limits(limits), m_workerRecord(record),
      m_scheduler(
          [this](std::size_t slot, OrderedScheduler::Lane lane) { convertSlot(slot, lane); },
          [this](std::size_t slot) { emitBatch(m_batches[slot]); }) {
    placeBatches();
}

RecordPipelineBase::~RecordPipelineBase() = default;

void RecordPipelineBase::placeBatches() {
    // A batch holds at most this many records: a single one when it is converted where it lies.
    const std::size_t count = std::max<std::size_t>(m_limits.records, 1);
    constexpr std::size_t kBatches = OrderedScheduler::kSlots;
    const auto emitted = m_arena.reserve<ConvertedRecord>(count);
    std::array<BatchArena::Place<RecordText>, kBatches> records{};
    std::array<BatchArena::Place<Output>, kBatches> outputs{};
    std::array<BatchArena::Place<char>, kBatches> lines{};
    for (std::size_t i = 0; i < kBatches; ++i) {
        records[i] = m_arena.reserve<RecordText>(count);
        outputs[i] = m_arena.reserve<Output>(count);
    }
    for (std::size_t i = 0; i < kBatches; ++i) {
        // Each batch gets count times lineRoom bytes for lines, plus kLineBlockBytes of slack that
        // recordConverted keeps free behind the last line.
        lines[i] = m_arena.reserve<char>(count * m_limits.lineRoom + kLineBlockBytes);
    }
    // All of it is written in the first batches of a log of some thousand records.
    m_arena.allocate();
    m_emitted.place(m_arena.room(emitted));
    for (std::size_t i = 0; i < kBatches; ++i) {
        m_batches[i].records.place(m_arena.room(records[i]));
        m_batches[i].outputs.place(m_arena.room(outputs[i]));
        m_batches[i].lines = m_arena.room(lines[i]);
    }
}

void RecordPipelineBase::convertSlot(std::size_t slot, OrderedScheduler::Lane lane) {
    // Each lane converts with its own QsoRecord, so the two threads never share one.
    convertBatch(m_batches[slot],
                 lane == OrderedScheduler::Lane::Caller ? m_record : m_workerRecord);
}

void RecordPipelineBase::lineTooLong() {
    throw std::length_error("a converted line is longer than its room");
}

void RecordPipelineBase::keepCall(Batch& batch, const QsoRecord& record) {
    const std::string_view call = record.value(entry::Call);
    Output& output = batch.outputs.back();
    // Calls are kept by offset into one string per batch, because appending may move the string's
    // data.
    output.callOffset = static_cast<std::uint32_t>(batch.calls.size());
    output.callLength = static_cast<std::uint32_t>(call.size());
    batch.calls += call;
}

void RecordPipelineBase::emitBatch(Batch& batch) {
    // The room behind the last line lets every line be moved as one block.
    const char* const readableEnd = batch.lines.data() + batch.lines.size();
    // m_emitted is reused for each batch, and its views point into this batch. They stay valid
    // only during the emit call, since the batch is cleared afterwards.
    m_emitted.clear();
    for (const Output& output : batch.outputs) {
        const char* const line = batch.lines.data() + output.lineOffset;
        m_emitted.push_back(
            {std::string_view(line, output.lineLength), output.bucket, output.recordError,
             std::string_view(batch.calls.data() + output.callOffset, output.callLength),
             readableEnd, std::string_view(line + output.lineLength, output.secondLineLength),
             output.secondBucket});
    }
    m_emit(m_emitted.entries());
    // Cleared only after emit returns; when emit throws, the batch is left as it was.
    batch.clear();
}

void RecordPipelineBase::add(std::string_view Linea, const std::shared_ptr<char[]>& block) {
    if (m_scheduler.failed()) {
        return;
    }
    if (Linea.size() > m_limits.bytes) {
        // A huge record is converted where it lies, not copied: first everything before it.
        finish();
        if (m_scheduler.failed()) {
            return;
        }
        // The text goes into the freshly reset slot 0 without a copy. runFillingHere converts and
        // emits it before add returns, so Linea need only live that long.
        filling().records.push_back({Linea.data(), 0, Linea.size()});
        m_scheduler.runFillingHere();
        return;
    }
    Batch& batch = filling();
    if (block) {
        // Converted where it lies: the batch keeps the block until it is emitted.
        if (batch.lastBlock != block.get()) {
            batch.blocks.push_back(block);
            batch.lastBlock = block.get();
        }
        batch.records.push_back({Linea.data(), 0, Linea.size()});
    } else {
        // A copied text is kept by offset, not pointer, because appending to text may reallocate
        // it.
        batch.records.push_back({nullptr, batch.text.size(), Linea.size()});
        batch.text.append(Linea);
    }
    batch.bytes += Linea.size();
    // With the default limits, a batch is submitted at its 2048th record or once it holds 524288
    // bytes of text, whichever comes first.
    if (batch.records.size() >= m_limits.records || batch.bytes >= m_limits.bytes) {
        m_scheduler.submit();
    }
}

void RecordPipelineBase::finish() {
    // The filling batch counts as work only when it holds a record, so an empty one is freed
    // rather than emitted.
    m_scheduler.finish(!filling().records.empty());
}

} // namespace adif2trovak

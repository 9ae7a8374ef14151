#pragma once

// Turns record texts into web-log lines on two threads while the run reads on, and hands the
// results back on the calling thread in input order.

#include "convert/convert.hpp"
#include "output/bucket_files.hpp"
#include "output/log_line.hpp"
#include "record/qso_record.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace adif2trovak {

/// One converted record: its line (without line end), its bucket character, its record
/// error code (0 when none) and, with an error or a bucket character that cannot name a file,
/// its CALL as normalised so far.
struct ConvertedRecord {
    std::string_view line;
    char bucket = ' ';
    int recordError = 0;
    std::string_view call;
    // The line lies in a text readable up to here, kLineBlockBytes or more from the line's
    // start, so that it may be moved as one block.
    const char* readableEnd = nullptr;
};

/// How large a batch of record texts grows before it is queued for conversion. The batches
/// bound the memory that records in flight take, whatever the size of the file.
struct BatchLimits {
    std::size_t records = 2048;
    std::size_t bytes = 1 << 19; // of record text; a longer record is converted where it lies
};

/// The run's conversion of a record: convertRecord with the run's layout. The pipeline calls its
/// converter as `converter(Linea, record, line)`, on either thread and on both at once: it
/// writes the web-log line of the record text `Linea`, without line end, at `line`, which has
/// kLineRoom bytes of room, leaves the normalised values in `record` (the thread's own copy of
/// the QSO record) and returns what else the conversion gave. The lines of a batch have room for
/// kLineRoom bytes a record; lines that go beyond it are a std::length_error of the pipeline.
struct LayoutConversion {
    Layout layout = Layout::Log1;

    Conversion operator()(std::string_view Linea, QsoRecord& record, char* line) const {
        return convertRecord(Linea, layout, record, line);
    }
};

/// Tag extraction, normalisation and line composition of the records of one run. Records are
/// gathered in batches. A second thread converts batches while the caller reads on; when the
/// caller is ahead it converts a waiting batch itself, so both threads stay busy whichever
/// side is the slower. `emit` receives every record in input order, the records of a batch in
/// one call (one call a record cost more than the record's writing), always on the thread that
/// calls `add` and `finish`. When an emit or a conversion throws, no later record is emitted
/// (the emit that throws passes on none of its records behind the failing one), the exception
/// reaches the caller of `add` or `finish`, and later calls do nothing. The QSO record belongs
/// to the pipeline while it lives; the second thread converts with a copy of it.
///
/// What does not depend on the converter; RecordPipeline below adds the conversion of a batch.
class RecordPipelineBase {
public:
    using Emit = std::function<void(std::span<const ConvertedRecord> records)>;

    virtual ~RecordPipelineBase();
    RecordPipelineBase(const RecordPipelineBase&) = delete;
    RecordPipelineBase& operator=(const RecordPipelineBase&) = delete;

    /// Adds one record text. May emit earlier records. With `block`, the block in which the
    /// text lies, the text is converted where it lies and the block kept until then; without,
    /// the text is copied.
    void add(std::string_view Linea, const std::shared_ptr<char[]>& block = nullptr);
    /// Converts and emits every record added so far, unless an earlier emit or conversion
    /// failed.
    void finish();

protected:
    RecordPipelineBase(QsoRecord& record, Emit emitRecords, BatchLimits limits);
    // Ends the second thread; a derived pipeline does so before its converter goes.
    void stopWorker();

    struct Output {
        std::uint32_t lineOffset;
        std::uint32_t lineLength;
        std::uint32_t callOffset;
        std::uint32_t callLength;
        int recordError;
        char bucket;
    };
    // A record text of a batch: where it lies in a kept block, or, copied, its offset in the
    // batch's own text.
    struct RecordText {
        const char* inBlock; // nullptr: copied
        std::uint64_t offset;
        std::size_t size;
    };
    // Entries in room that the pipeline took for them: at most as many as there is room for.
    template <typename T> class Table {
    public:
        void place(std::span<T> room) { m_room = room; }
        void push_back(const T& entry) { m_room[m_size++] = entry; }
        T& back() { return m_room[m_size - 1]; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void clear() { m_size = 0; }
        const T* begin() const { return m_room.data(); }
        const T* end() const { return m_room.data() + m_size; }
        std::span<const T> entries() const { return {begin(), m_size}; }

    private:
        std::span<T> m_room;
        std::size_t m_size = 0;
    };
    struct Batch {
        std::string text;                            // the copied record texts
        Table<RecordText> records;                   // every record text, in input order
        std::vector<std::shared_ptr<char[]>> blocks; // the blocks that record texts lie in
        const char* lastBlock = nullptr;             // the last of them, to compare at once
        std::size_t bytes = 0;                       // of record text, copied or not
        // The lines one after the other, and kLineBlockBytes of room behind the last.
        std::span<char> lines;
        std::size_t linesSize = 0;
        std::string calls;
        Table<Output> outputs;
        void clear();
    };

    // Converts every record text of `batch` with `record`, one after the other, each by
    // recordConverted. Called once a batch, so that the converter of each record is called
    // directly, never through a pointer.
    virtual void convertBatch(Batch& batch, QsoRecord& record) const = 0;
    // Records the conversion of the next record of `batch`, whose line the converter wrote at
    // the batch's linesSize.
    static void recordConverted(Batch& batch, const Conversion& conversion,
                                const QsoRecord& record) {
        if (batch.linesSize + conversion.lineLength > batch.lines.size() - kLineBlockBytes) {
            // Caught before a line is written behind it or anything of the batch is emitted:
            // the room behind the lines takes what went beyond.
            lineTooLong();
        }
        batch.outputs.push_back(Output{static_cast<std::uint32_t>(batch.linesSize),
                                       static_cast<std::uint32_t>(conversion.lineLength), 0, 0,
                                       conversion.recordError, conversion.bucket});
        batch.linesSize += conversion.lineLength;
        // The call names a record that is rejected, or whose line cannot be filed.
        if (conversion.recordError != 0 || !namesBucketFile(conversion.bucket)) {
            keepCall(batch, record);
        }
    }

private:
    enum class State { Free, Filling, Queued, Converting, Converted };
    static constexpr int kBatchCount = 4;

    [[noreturn]] static void lineTooLong();
    // Keeps the CALL of the batch's last record beside its line.
    static void keepCall(Batch& batch, const QsoRecord& record);
    // Takes the room of the tables and lines of every batch, in memory written soon and whole.
    void placeBatches();
    void emitBatch(Batch& batch);
    // With the lock held: the earliest queued batch, or -1.
    int earliestQueued() const;
    // Emits the converted batches that are next in input order; takes and gives back the lock.
    void emitReady(std::unique_lock<std::mutex>& lock);
    // With the lock held: converts the earliest queued batch on this thread with `record`, the
    // lock let go meanwhile; false when none is queued. What the conversion throws comes out
    // with the lock held and the batch left Converting.
    bool convertQueued(std::unique_lock<std::mutex>& lock, QsoRecord& record);
    // convertQueued on the caller's thread: a failure ends the pipeline.
    bool convertQueuedHere(std::unique_lock<std::mutex>& lock);
    // With the lock held: queues the batch being filled, starting the second thread if asked.
    void queueFilling(std::unique_lock<std::mutex>& lock, bool startWorker);
    // Queues the batch being filled and returns once a batch is free to fill.
    void dispatch();
    void rethrowWorkerError();
    void workerLoop();

    QsoRecord& m_record; // the caller's thread converts with it
    Emit m_emit;
    BatchLimits m_limits;
    std::shared_ptr<char[]> m_room;   // of the tables and lines of the batches and m_emitted
    Table<ConvertedRecord> m_emitted; // the records of the batch being emitted
    QsoRecord m_workerRecord;         // the second thread converts with it
    std::array<Batch, kBatchCount> m_batches;
    int m_filling = 0; // the batch that add() fills
    // Shared with the second thread, under the mutex: each batch's state and its place in
    // input order.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<State, kBatchCount> m_state{};
    std::array<std::uint64_t, kBatchCount> m_sequence{};
    std::uint64_t m_nextSequence = 0; // given to the next batch queued
    std::uint64_t m_nextEmitted = 0;  // the sequence of the next batch to emit
    bool m_stopping = false;          // the pipeline ends: the second thread stops
    std::exception_ptr m_error;       // what a conversion on the second thread threw
    bool m_failed = false;            // an emit or a conversion threw: nothing more is emitted
    std::thread m_worker;             // started with the first batch queued
};

/// The pipeline of a run with `Converter` (see LayoutConversion): the run's own, unless a test
/// gives another. Its conversion of each record is compiled into the loop over a batch.
///
///     RecordPipeline pipeline(record, LayoutConversion{Layout::Log1}, emit);
template <typename Converter = LayoutConversion>
class RecordPipeline final : public RecordPipelineBase {
public:
    // The parameter is not called "emit": Qt defines that name as a macro.
    RecordPipeline(QsoRecord& record, Converter converter, Emit emitRecords,
                   BatchLimits limits = {})
        : RecordPipelineBase(record, std::move(emitRecords), limits),
          m_converter(std::move(converter)) {}
    // The second thread may be converting with the converter: it ends first.
    ~RecordPipeline() override { stopWorker(); }
    RecordPipeline(const RecordPipeline&) = delete;
    RecordPipeline& operator=(const RecordPipeline&) = delete;

private:
    void convertBatch(Batch& batch, QsoRecord& record) const override {
        for (const RecordText& text : batch.records) {
            const char* const data =
                text.inBlock != nullptr ? text.inBlock : batch.text.data() + text.offset;
            // A record's line has kLineRoom bytes of room, and the lines before it take no
            // more.
            char* const line = batch.lines.data() + batch.linesSize;
            recordConverted(batch, m_converter(std::string_view(data, text.size), record, line),
                            record);
        }
    }

    Converter m_converter;
};

} // namespace adif2trovak

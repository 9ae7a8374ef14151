#pragma once

// Turns record texts into web-log lines on two threads while the run reads on, and hands the
// results back on the calling thread in input order.

#include "convert/convert.hpp"
#include "output/bucket_files.hpp"
#include "output/log_line.hpp"
#include "record/qso_record.hpp"
#include "run/batch_arena.hpp"
#include "run/ordered_scheduler.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// One converted record: its line (without line end), its bucket character, its record
/// error code (0 when none) and, with an error or a bucket character that cannot name a file,
/// its CALL as normalised so far. Converted for two layouts, the second layout's line and
/// bucket character too.
struct ConvertedRecord {
    std::string_view line;
    char bucket = ' ';
    int recordError = 0;
    std::string_view call;
    // The line lies in a text readable up to here, kLineBlockBytes or more from the line's
    // start, so that it may be moved as one block.
    const char* readableEnd = nullptr;
    std::string_view secondLine;
    char secondBucket = ' ';
};

/// How large a batch of record texts grows before it is queued for conversion. The batches
/// bound the memory that records in flight take, whatever the size of the file.
struct BatchLimits {
    std::size_t records = 2048;
    std::size_t bytes = 1 << 19;      // of record text; a longer record is converted where it lies
    std::size_t lineRoom = kLineRoom; // for the lines of one record: kLineRoom a layout
};

/// The run's conversion of a record: convertRecord with the run's layout, and with `second`
/// the line of that layout too, from the same extraction and normalisation, written right
/// behind the first. The pipeline calls its converter as `converter(Linea, record, line)`, on
/// either thread and on both at once: it writes the web-log line of the record text `Linea`,
/// without line end, at `line`, which has the batch limits' lineRoom bytes of room, leaves the
/// normalised values in `record` (the thread's own copy of the QSO record) and returns what else
/// the conversion gave. Lines that go beyond their room are a std::length_error of the pipeline.
struct LayoutConversion {
    Layout layout = Layout::Log1;
    std::optional<Layout> second = std::nullopt;

    Conversion operator()(std::string_view Linea, QsoRecord& record, char* line) const {
        Conversion conversion = convertRecord(Linea, layout, record, line);
        if (second) {
            conversion.secondLineLength =
                writeLogLine(record, *second, line + conversion.lineLength);
            conversion.secondBucket = bucketCharacter(record, *second);
        }
        return conversion;
    }
};

/// Tag extraction, normalisation and line composition of the records of one run. Records are
/// gathered in batches, which an OrderedScheduler converts on two threads while the caller
/// reads on: when the caller is ahead it converts a waiting batch itself, so both threads stay
/// busy whichever side is the slower. `emit` receives every record in input order, the records
/// of a batch in one call (one call a record cost more than the record's writing), always on
/// the thread that calls `add` and `finish`. When an emit or a conversion throws, no later
/// record is emitted (the emit that throws passes on none of its records behind the failing
/// one), the exception reaches the caller of `add` or `finish`, and later calls do nothing. The
/// QSO record belongs to the pipeline while it lives; the second thread converts with a copy of
/// it.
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
    void stopWorker() { m_scheduler.stop(); }

    struct Output {
        std::uint32_t lineOffset;
        std::uint32_t lineLength;
        std::uint32_t callOffset;
        std::uint32_t callLength;
        int recordError;
        char bucket;
        char secondBucket;
        std::uint32_t secondLineLength; // behind the first line
    };
    // A record text of a batch: where it lies in a kept block, or, copied, its offset in the
    // batch's own text.
    struct RecordText {
        const char* inBlock; // nullptr: copied
        std::uint64_t offset;
        std::size_t size;
    };
    struct Batch {
        std::string text;                            // the copied record texts
        FixedTable<RecordText> records;              // every record text, in input order
        std::vector<std::shared_ptr<char[]>> blocks; // the blocks that record texts lie in
        const char* lastBlock = nullptr;             // the last of them, to compare at once
        std::size_t bytes = 0;                       // of record text, copied or not
        // The lines one after the other, and kLineBlockBytes of room behind the last.
        std::span<char> lines;
        std::size_t linesSize = 0;
        std::string calls;
        FixedTable<Output> outputs;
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
        const std::size_t bytes = conversion.lineLength + conversion.secondLineLength;
        if (batch.linesSize + bytes > batch.lines.size() - kLineBlockBytes) {
            // Caught before a line is written behind it or anything of the batch is emitted:
            // the room behind the lines takes what went beyond.
            lineTooLong();
        }
        batch.outputs.push_back(Output{static_cast<std::uint32_t>(batch.linesSize),
                                       static_cast<std::uint32_t>(conversion.lineLength), 0, 0,
                                       conversion.recordError, conversion.bucket,
                                       conversion.secondBucket,
                                       static_cast<std::uint32_t>(conversion.secondLineLength)});
        batch.linesSize += bytes;
        // The call names a record that is rejected, or whose line cannot be filed.
        if (conversion.recordError != 0 || !namesBucketFile(conversion.bucket) ||
            (conversion.secondLineLength != 0 && !namesBucketFile(conversion.secondBucket))) {
            keepCall(batch, record);
        }
    }

private:
    [[noreturn]] static void lineTooLong();
    // Keeps the CALL of the batch's last record beside its line.
    static void keepCall(Batch& batch, const QsoRecord& record);
    // Takes the room of the tables and lines of every batch, in memory written soon and whole.
    void placeBatches();
    // Converts batch `slot` on the thread of `lane`, with that thread's QSO record.
    void convertSlot(std::size_t slot, OrderedScheduler::Lane lane);
    void emitBatch(Batch& batch);
    Batch& filling() { return m_batches[m_scheduler.filling()]; }

    QsoRecord& m_record; // the caller's thread converts with it
    Emit m_emit;
    BatchLimits m_limits;
    BatchArena m_arena;                    // the tables and lines of the batches and m_emitted
    FixedTable<ConvertedRecord> m_emitted; // the records of the batch being emitted
    QsoRecord m_workerRecord;              // the second thread converts with it
    std::array<Batch, OrderedScheduler::kSlots> m_batches;
    // Last, so that its second thread ends before anything that it converts with goes.
    OrderedScheduler m_scheduler;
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
            // A record's lines have lineRoom bytes of room, and the lines before them take no
            // more.
            char* const line = batch.lines.data() + batch.linesSize;
            recordConverted(batch, m_converter(std::string_view(data, text.size), record, line),
                            record);
        }
    }

    Converter m_converter;
};

} // namespace adif2trovak

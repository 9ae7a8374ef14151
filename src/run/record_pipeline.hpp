#pragma once

// Turns record texts into web-log lines on a second thread while the run reads on, and hands
// the results back on the calling thread in input order.

#include "record/qso_record.hpp"
#include "record/tag_scan.hpp"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace adif2trovak {

/// One converted record: its line (without line end), its bucket character, its record
/// error code (0 when none) and, with an error, its CALL as normalised so far.
struct ConvertedRecord {
    std::string_view line;
    char bucket = ' ';
    int recordError = 0;
    std::string_view call;
};

/// Extraction, normalisation and line composition of the records of one run. Records are
/// gathered in batches; while one batch is converted on a second thread, the caller reads the
/// next. `emit` receives every record in input order, always on the thread that calls `add`
/// and `finish`; when it throws, no later record is emitted and the exception reaches the
/// caller. The QSO record belongs to the pipeline while it lives.
class RecordPipeline {
public:
    using Emit = std::function<void(const ConvertedRecord&)>;

    RecordPipeline(QsoRecord& record, int CallDXC, Emit emit);
    ~RecordPipeline();
    RecordPipeline(const RecordPipeline&) = delete;
    RecordPipeline& operator=(const RecordPipeline&) = delete;

    /// Adds one record text with its tags. May emit earlier records.
    void add(std::string_view Linea, std::span<const FoundTag> tags);
    /// Converts and emits every record added so far, unless an earlier emit failed.
    void finish();

private:
    struct Output {
        std::uint32_t lineOffset;
        std::uint32_t lineLength;
        std::uint32_t callOffset;
        std::uint32_t callLength;
        int recordError;
        char bucket;
    };
    struct Batch {
        std::string text;
        std::vector<std::uint64_t> ends;    // end offset of each record text in `text`
        std::vector<FoundTag> tags;         // the tags of all records, one after the other
        std::vector<std::uint32_t> tagEnds; // end of each record's tags in `tags`
        std::string lines;
        std::string calls;
        std::vector<Output> outputs;
        void clear();
    };

    void convert(std::string_view Linea, std::span<const FoundTag> tags, Batch& out);
    void convertBatch(Batch& batch);
    void emitBatch(Batch& batch);
    void dispatch();
    void waitForWorker();
    void workerLoop();

    QsoRecord& m_record;
    int CallDXC; // layout of the run: 1 = LOG1, 2 = LOG2
    Emit m_emit;
    Batch m_batches[2];
    int m_filling = 0;     // the batch that add() fills
    int m_converting = -1; // the batch the worker converts, -1 when none
    // The worker thread, started with the first batch, and its hand-over of one batch.
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_handOver;
    Batch* m_job = nullptr;     // the batch to convert, until the worker has converted it
    bool m_stopping = false;    // the pipeline ends: the worker stops when idle
    std::exception_ptr m_error; // what the conversion threw, for the caller
    bool m_failed = false;      // an emit threw: nothing more is emitted
};

} // namespace adif2trovak

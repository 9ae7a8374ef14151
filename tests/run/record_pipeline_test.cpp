#include "row_names.hpp"
#include "run/record_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

// The record texts "r1" to "rN".
std::vector<std::string> recordTexts(int count) {
    std::vector<std::string> texts;
    for (int n = 1; n <= count; ++n) {
        // Appended, not "r" + ...: g++ 12 at -O2 warns of an overlap that cannot happen.
        std::string text = "r";
        text += std::to_string(n);
        texts.push_back(text);
    }
    return texts;
}

// A converter that stands in for the real one: the line is "L:" and the record text, the
// bucket its second character; a text holding '!' has record error 1, and its CALL is the text.
Conversion fakeConversion(std::string_view Linea, QsoRecord& record, char* line) {
    std::memcpy(line, "L:", 2);
    std::memcpy(line + 2, Linea.data(), Linea.size());
    Conversion conversion;
    conversion.lineLength = 2 + Linea.size();
    conversion.bucket = Linea.size() > 1 ? Linea[1] : ' ';
    if (Linea.find('!') != std::string_view::npos) {
        conversion.recordError = 1;
        record.value(entry::Call).assign(Linea);
    }
    return conversion;
}

// What the pipeline emitted, and on which threads.
struct Emitted {
    std::vector<std::string> lines;
    std::vector<std::string> errorCalls;
    bool onlyOnCallerThread = true;
    bool blocksGivenBack = true; // no block of record texts is kept after the run
};

// Runs `texts` through a pipeline with `converter` and `limits`; `emitThrowsAt` (counted from
// 1) makes that emit throw. Exceptions are caught and named in `thrown`. With `textsPerBlock`,
// the texts lie in blocks of that many, each added with its block as the reader's are.
template <typename Converter>
Emitted runPipeline(const std::vector<std::string>& texts, Converter converter, BatchLimits limits,
                    std::size_t emitThrowsAt = 0, std::string* thrown = nullptr,
                    std::size_t textsPerBlock = 0) {
    Emitted out;
    std::vector<std::shared_ptr<char[]>> blocks;
    std::vector<std::string_view> inBlocks;
    for (std::size_t first = 0; textsPerBlock > 0 && first < texts.size(); first += textsPerBlock) {
        const std::size_t end = std::min(texts.size(), first + textsPerBlock);
        std::size_t size = 0;
        for (std::size_t i = first; i < end; ++i) {
            size += texts[i].size();
        }
        blocks.emplace_back(new char[size]);
        char* at = blocks.back().get();
        for (std::size_t i = first; i < end; ++i) {
            std::copy(texts[i].begin(), texts[i].end(), at);
            inBlocks.emplace_back(at, texts[i].size());
            at += texts[i].size();
        }
    }
    const auto caller = std::this_thread::get_id();
    QsoRecord record;
    ModuliLettura(record);
    RecordPipeline pipeline(
        record, std::move(converter),
        [&](std::span<const ConvertedRecord> records) {
            out.onlyOnCallerThread = out.onlyOnCallerThread && std::this_thread::get_id() == caller;
            for (const ConvertedRecord& converted : records) {
                if (out.lines.size() + 1 == emitThrowsAt) {
                    throw std::runtime_error("emit failed");
                }
                out.lines.emplace_back(converted.line);
                if (converted.recordError != 0) {
                    out.errorCalls.emplace_back(converted.call);
                }
            }
        },
        limits);
    try {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (textsPerBlock > 0) {
                pipeline.add(inBlocks[i], blocks[i / textsPerBlock]);
            } else {
                pipeline.add(texts[i]);
            }
        }
        pipeline.finish();
    } catch (const std::exception& failure) {
        if (thrown == nullptr) {
            throw;
        }
        *thrown = failure.what();
        // After a failure the pipeline does nothing more, and does not hang.
        pipeline.add("r0");
        pipeline.finish();
    }
    for (const auto& block : blocks) {
        out.blocksGivenBack = out.blocksGivenBack && block.use_count() == 1;
    }
    return out;
}

// The lines of the fake converter for `texts`.
std::vector<std::string> linesOf(std::vector<std::string> texts) {
    for (std::string& text : texts) {
        text.insert(0, "L:");
    }
    return texts;
}

struct LimitsCase {
    const char* name;
    BatchLimits limits;
    int records;
};

const LimitsCase kLimitsCases[] = {
    {"no_record", {}, 0},
    {"log_smaller_than_one_batch", {}, 5},
    {"one_record_per_batch", {1, 1 << 19}, 50},
    {"three_records_per_batch", {3, 1 << 19}, 100},
    {"batches_full_by_bytes", {2048, 7}, 100},
    {"every_record_oversized", {2048, 1}, 20},
    {"many_batches", {16, 1 << 19}, 5000},
};

class PipelineBatches : public testing::TestWithParam<LimitsCase> {};

TEST_P(PipelineBatches, EmitsEveryRecordOnceInInputOrderOnTheCallersThread) {
    std::vector<std::string> texts = recordTexts(GetParam().records);
    if (!texts.empty()) {
        texts[texts.size() / 2] += "!";
    }
    // Copied, and converted where they lie in blocks of one and of several records.
    for (const std::size_t textsPerBlock : {0u, 1u, 7u}) {
        const Emitted out =
            runPipeline(texts, fakeConversion, GetParam().limits, 0, nullptr, textsPerBlock);
        EXPECT_EQ(out.lines, linesOf(texts)) << textsPerBlock;
        EXPECT_TRUE(out.onlyOnCallerThread) << textsPerBlock;
        EXPECT_TRUE(out.blocksGivenBack) << textsPerBlock;
        if (!texts.empty()) {
            EXPECT_EQ(out.errorCalls, std::vector<std::string>{texts[texts.size() / 2]})
                << textsPerBlock;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecordPipeline, PipelineBatches, testing::ValuesIn(kLimitsCases),
                         testing_support::rowName);

TEST(RecordPipeline, ALogSmallerThanOneBatchIsConvertedOnTheCallersThread) {
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> elsewhere = false;
    const auto converter = [&](std::string_view Linea, QsoRecord& record, char* line) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        return fakeConversion(Linea, record, line);
    };
    const Emitted out = runPipeline(recordTexts(10), converter, {});
    EXPECT_EQ(out.lines, linesOf(recordTexts(10)));
    EXPECT_FALSE(elsewhere);
}

TEST(RecordPipeline, TheCallerConvertsAWaitingBatchItselfWhenTheSecondThreadIsBusy) {
    // The second thread's first conversion waits until the caller has converted a record, which
    // it does only when every batch is queued and none is free to fill.
    const auto caller = std::this_thread::get_id();
    std::atomic<int> onCaller = 0;
    const auto converter = [&](std::string_view Linea, QsoRecord& record, char* line) {
        if (std::this_thread::get_id() == caller) {
            ++onCaller;
        } else {
            while (onCaller == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return fakeConversion(Linea, record, line);
    };
    const Emitted out = runPipeline(recordTexts(40), converter, {1, 1 << 19});
    EXPECT_EQ(out.lines, linesOf(recordTexts(40)));
    EXPECT_TRUE(out.onlyOnCallerThread);
    EXPECT_GT(onCaller, 0);
}

TEST(RecordPipeline, ConvertsWithTheRunsOwnConversionOnBothThreads) {
    // Real records, one without a call (record error 1), in batches of one so that the second
    // thread converts too, with its copy of the QSO record: every line, bucket and error is
    // that of the same records converted one after the other with one record.
    std::vector<std::string> texts;
    for (int n = 0; n < 40; ++n) {
        std::string text = "<QSO_DATE:8>20020530<TIME_ON:4>1200<BAND:3>20M<EOR>";
        if (n != 7) {
            std::string call = "<CALL:6>QQ7Z";
            call += static_cast<char>('A' + n % 26);
            call += 'Z';
            text.insert(0, call);
        }
        texts.push_back(text);
    }
    struct Line {
        std::string line;
        char bucket;
        int recordError;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> emitted;
    QsoRecord record;
    ModuliLettura(record);
    {
        RecordPipeline pipeline(record, LayoutConversion{Layout::Log2},
                                [&](std::span<const ConvertedRecord> records) {
                                    for (const ConvertedRecord& converted : records) {
                                        emitted.push_back({std::string(converted.line),
                                                           converted.bucket,
                                                           converted.recordError});
                                    }
                                },
                                {1, 1 << 19});
        for (const std::string& text : texts) {
            pipeline.add(text);
        }
        pipeline.finish();
    }
    std::vector<Line> expected;
    QsoRecord alone;
    ModuliLettura(alone);
    for (const std::string& text : texts) {
        char line[kLineRoom];
        const Conversion conversion = convertRecord(text, Layout::Log2, alone, line);
        expected.push_back(
            {std::string(line, conversion.lineLength), conversion.bucket, conversion.recordError});
    }
    ASSERT_EQ(emitted.size(), texts.size());
    EXPECT_TRUE(emitted == expected);
    EXPECT_EQ(emitted[7].recordError, 1);
    EXPECT_EQ(emitted[0].bucket, 'Q');
}

TEST(RecordPipeline, AnOversizedRecordIsConvertedInItsPlaceInInputOrder) {
    std::vector<std::string> texts = recordTexts(9);
    texts[4] = "r" + std::string(100, 'x');
    const Emitted out = runPipeline(texts, fakeConversion, {3, 50});
    EXPECT_EQ(out.lines, linesOf(texts));
}

TEST(RecordPipeline, LinesLongerThanTheirRoomAreAnErrorNotAnOverrun) {
    // Batches of two records have room for lines of 2 * kLineRoom bytes.
    const auto converter = [](std::string_view Linea, QsoRecord& record, char* line) {
        std::memset(line, 'x', kLineRoom + 1);
        Conversion conversion = fakeConversion(Linea, record, line + kLineRoom + 1);
        conversion.lineLength += kLineRoom + 1;
        return conversion;
    };
    std::string thrown;
    const Emitted out = runPipeline(recordTexts(6), converter, {2, 1 << 19}, 0, &thrown);
    EXPECT_EQ(thrown, "a converted line is longer than its room");
    EXPECT_TRUE(out.lines.empty());
}

// A failure at record 5 of 12, in batches of three records.
struct FailureCase {
    const char* name;
    bool emitThrows;      // else the conversion of record 5 throws
    bool oversizedRecord; // record 5 is converted where it lies
};

const FailureCase kFailureCases[] = {
    {"emit_throws_in_mid_batch", true, false},
    {"emit_of_an_oversized_record_throws", true, true},
    {"converter_throws", false, false},
    {"converter_of_an_oversized_record_throws", false, true},
};

class PipelineFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PipelineFailure, ReachesTheCallerAndNothingFromTheFailingRecordOnIsEmitted) {
    std::vector<std::string> texts = recordTexts(12);
    if (GetParam().oversizedRecord) {
        texts[4] = "r5" + std::string(100, 'x');
    }
    const auto converter = [&](std::string_view Linea, QsoRecord& record, char* line) {
        if (!GetParam().emitThrows && Linea.substr(0, 2) == "r5") {
            throw std::runtime_error("conversion failed");
        }
        return fakeConversion(Linea, record, line);
    };
    std::string thrown;
    const Emitted out =
        runPipeline(texts, converter, {3, 50}, GetParam().emitThrows ? 5 : 0, &thrown);
    EXPECT_EQ(thrown, GetParam().emitThrows ? "emit failed" : "conversion failed");
    // Records 1 to 4 when the emit failed; when a conversion failed, those of them whose
    // batch was converted before it.
    const std::vector<std::string> before = linesOf(recordTexts(4));
    ASSERT_LE(out.lines.size(), before.size());
    EXPECT_TRUE(std::equal(out.lines.begin(), out.lines.end(), before.begin()));
    if (GetParam().emitThrows) {
        EXPECT_EQ(out.lines.size(), before.size());
    }
}

INSTANTIATE_TEST_SUITE_P(RecordPipeline, PipelineFailure, testing::ValuesIn(kFailureCases),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak

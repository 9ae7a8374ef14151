// Micro-benchmarks of the per-record stages of a conversion run, on generated records:
// tag extraction, normalisation, line composition (with the width fill), and all together.
// Argument 0: realistic contacts (10 to 20 tags); argument 1: all 54 tags at full width.
// Stages that change the record in place start each record from a saved copy; the
// RecordCopy benchmark measures that copy alone, to subtract.

#include "adif_gen.hpp"
#include "convert/convert.hpp"
#include "normalise/normalise.hpp"
#include "output/log_line.hpp"
#include "record/extraction.hpp"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

using namespace adif2trovak;

constexpr std::size_t kRecords = 4096; // a power of two: the index wraps with a mask

struct Corpus {
    std::vector<std::string> texts;    // record texts ending in "<EOR>"
    std::vector<QsoRecord> extracted;  // after extractTags
    std::vector<QsoRecord> normalised; // after extractTags and Controllo_Adif_Import
    std::int64_t bytes = 0;            // all texts together
};

Corpus makeCorpus(int shape) {
    Corpus corpus;
    bench::ContactGenerator gen(20240101);
    for (std::size_t i = 0; i < kRecords; ++i) {
        std::string text;
        if (shape == 0) {
            gen.appendRecord(text);
        } else {
            bench::appendFullWidthRecord(text, gen.rng());
        }
        corpus.bytes += static_cast<std::int64_t>(text.size());
        QsoRecord record;
        ModuliLettura(record);
        extractTags(text, record);
        corpus.extracted.push_back(record);
        Controllo_Adif_Import(record);
        corpus.normalised.push_back(record);
        corpus.texts.push_back(std::move(text));
    }
    return corpus;
}

const Corpus& corpus(int shape) {
    static const Corpus realistic = makeCorpus(0);
    static const Corpus fullWidth = makeCorpus(1);
    return shape == 0 ? realistic : fullWidth;
}

QsoRecord freshRecord() {
    QsoRecord record;
    ModuliLettura(record);
    return record;
}

// Runs `body(corpus, index)` once per iteration, on the records of the corpus in turn.
template <typename Body> void eachRecord(benchmark::State& state, Body body) {
    const Corpus& c = corpus(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        body(c, i++ & (kRecords - 1));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * c.bytes / static_cast<std::int64_t>(kRecords));
    state.SetLabel(state.range(0) == 0 ? "realistic" : "54 tags at full width");
}

// The LOG1 line and bucket of a normalised record.
void compose(const QsoRecord& record, std::string& line) {
    line.clear();
    appendLogLine(record, Layout::Log1, line);
    benchmark::DoNotOptimize(bucketCharacter(record, Layout::Log1));
    benchmark::DoNotOptimize(line.data());
}

void ExtractTags(benchmark::State& state) {
    QsoRecord record = freshRecord();
    eachRecord(state, [&](const Corpus& c, std::size_t i) {
        extractTags(c.texts[i], record);
        benchmark::DoNotOptimize(record.CampoAdif.data());
    });
}

void RecordCopy(benchmark::State& state) {
    QsoRecord record = freshRecord();
    eachRecord(state, [&](const Corpus& c, std::size_t i) {
        record.CampoAdif = c.extracted[i].CampoAdif;
        benchmark::DoNotOptimize(record.CampoAdif.data());
    });
}

void Normalise(benchmark::State& state) {
    QsoRecord record = freshRecord();
    eachRecord(state, [&](const Corpus& c, std::size_t i) {
        record.CampoAdif = c.extracted[i].CampoAdif;
        benchmark::DoNotOptimize(Controllo_Adif_Import(record));
    });
}

void AppendLogLine(benchmark::State& state) {
    std::string line;
    eachRecord(state, [&](const Corpus& c, std::size_t i) { compose(c.normalised[i], line); });
}

void LeggeAdif(benchmark::State& state) {
    QsoRecord record = freshRecord();
    eachRecord(state, [&](const Corpus& c, std::size_t i) {
        benchmark::DoNotOptimize(legge_adif(c.texts[i], record));
    });
}

// Everything a run does to one record between reading its text and writing its line.
void WholeRecord(benchmark::State& state) {
    QsoRecord record = freshRecord();
    std::string line;
    eachRecord(state, [&](const Corpus& c, std::size_t i) {
        benchmark::DoNotOptimize(legge_adif(c.texts[i], record));
        compose(record, line);
    });
}

BENCHMARK(ExtractTags)->Arg(0)->Arg(1);
BENCHMARK(RecordCopy)->Arg(0)->Arg(1);
BENCHMARK(Normalise)->Arg(0)->Arg(1);
BENCHMARK(AppendLogLine)->Arg(0)->Arg(1);
BENCHMARK(LeggeAdif)->Arg(0)->Arg(1);
BENCHMARK(WholeRecord)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();

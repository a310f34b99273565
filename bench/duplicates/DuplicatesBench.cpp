// The duplicate check on generated card databases (Portuguese sentences of
// 30-120 characters, with a share of near and exact copies), beside the
// pair-by-pair full-table definition for the smallest size.

#include "CardTextGenerator.h"
#include "Reference.h"
#include "Utils/NearDuplicates.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

// Times the duplicate report over generated card texts, and runs the slow reference on the same
// texts for comparison. Both benchmarks take their input from one cache keyed by card count, so
// generation happens once per size and before the timed loop. The seed depends on the count (1000
// cards use 3024), which gives both the same 1000 texts. The returned reference stays valid
// because std::map does not move its entries on insertion.
const QStringList &database(int count)
{
    static std::map<int, QStringList> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, cardgen::generate(count, 2024u + static_cast<unsigned>(count))).first;
    return it->second;
}

void BM_IndexedCheck(benchmark::State &state)
{
    const QStringList &texts = database(static_cast<int>(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const QStringList report = NearDuplicates::Report(texts);
        lines = report.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["cards"] = static_cast<double>(texts.size());
    state.counters["report_lines"] = static_cast<double>(lines);
    // Gives Complexity() the size of each run, from which it fits a growth curve over the three
    // sizes.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IndexedCheck)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_FullTableReference(benchmark::State &state)
{
    const QStringList &texts = database(static_cast<int>(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const QStringList report = reference::duplicateReport(texts);
        lines = report.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["cards"] = static_cast<double>(texts.size());
    state.counters["report_lines"] = static_cast<double>(lines);
}
// One iteration is enough here: 1000 cards already make 499,500 pairs.
BENCHMARK(BM_FullTableReference)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

// The tone generator's render and table costs: one second of both channels against a memcpy of
// the same 176400 bytes, and the 36 tables.
#include "engine/FrequenzGenerator.h"
#include "engine/MemoryMultimedia.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

TMemoryWaveOut& device() {
    static TMemoryWaveOut memory;
    return memory;
}

TFrequenzGenerator& generator() {
    static TFrequenzGenerator gen(device());
    if (!gen.enabled()) {
        gen.DBFaktor = {0.7079457843841379, 0.5011872336272722, 0.31622776601683794, 0.1,
                        0.03162277660168379};
        gen.BerechneSignale();
        gen.SetEnabled(true);
        gen.fFrequenzL = 1000;
        gen.fFrequenzR = 1234;
        gen.SetPhase(90);
    }
    return gen;
}

void FuelleWelle(benchmark::State& state) {
    TFrequenzGenerator& gen = generator();
    for (auto _ : state) {
        gen.FuelleWelle(3);
        benchmark::DoNotOptimize(gen.Samples(3));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * TFrequenzGenerator::BufferBytes);
}
BENCHMARK(FuelleWelle);

void Memcpy176400(benchmark::State& state) {
    std::vector<char> from(TFrequenzGenerator::BufferBytes, 1), to(TFrequenzGenerator::BufferBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * TFrequenzGenerator::BufferBytes);
}
BENCHMARK(Memcpy176400);

void BerechneSignale(benchmark::State& state) {
    TFrequenzGenerator& gen = generator();
    for (auto _ : state) {
        gen.BerechneSignale();
        benchmark::DoNotOptimize(gen.Table(FGSinus, 0));
    }
}
BENCHMARK(BerechneSignale)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run so the ratios can be printed at the end.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    TRecordingReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double render = reporter.seconds["FuelleWelle"];
    const double copy = reporter.seconds["Memcpy176400"];
    const double tables = reporter.seconds["BerechneSignale"];
    if (render > 0 && copy > 0)
        std::printf("FuelleWelle / memcpy of 176400 bytes: %.2fx (goal at most 4x)\n",
                    render / copy);
    if (tables > 0) std::printf("BerechneSignale: %.2f ms (goal under 5 ms)\n", tables * 1000);
    benchmark::Shutdown();
    return 0;
}

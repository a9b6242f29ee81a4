// The tone generator's render and table costs: one second of both channels against a memcpy of
// the same 176400 bytes, the same second and a whole restart in 32-bit float against the 16-bit
// render, and the 36 tables.
#include "engine/FrequenzGenerator.h"
#include "testing/MemoryMultimedia.h"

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
        gen.SetPhase(90);
    }
    return gen;
}

// The render repeats the part of the second after which both channels' table walks start over,
// so its cost depends on the two frequencies: 1000 Hz on both channels (the default state) walks
// 441 frames, 1000 and 1234 Hz walk 22050, 997 and 1 Hz (no common factor with 44100) all 44100.
void render(benchmark::State& state, bool highResolution) {
    TFrequenzGenerator& gen = generator();
    gen.SetHighResolution(highResolution);
    gen.SetFrequenzL(static_cast<int32_t>(state.range(0)));
    gen.SetFrequenzR(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        gen.FuelleWelle(3);
        benchmark::DoNotOptimize(gen.Samples(3));
        benchmark::DoNotOptimize(gen.FloatSamples(3));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (highResolution
                                                      ? TFrequenzGenerator::FloatBufferBytes
                                                      : TFrequenzGenerator::BufferBytes));
}

void FuelleWelle(benchmark::State& state) {
    render(state, false);
}
BENCHMARK(FuelleWelle)->Args({1000, 1000})->Args({1000, 1234})->Args({997, 1});

void FuelleWelleFloat(benchmark::State& state) {
    render(state, true);
}
BENCHMARK(FuelleWelleFloat)->Args({1000, 1000})->Args({1000, 1234})->Args({997, 1});

// A whole restart in float: the render and the device calls, without the fades, which wait the
// same in either resolution.
void RestartFloat(benchmark::State& state) {
    TFrequenzGenerator& gen = generator();
    gen.SetHighResolution(true);
    gen.SoftFreqChange = false;
    gen.SetFrequenzL(static_cast<int32_t>(state.range(0)));
    gen.SetFrequenzR(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        gen.neueFrequenz();
        device().clearEvents();
    }
}
BENCHMARK(RestartFloat)->Args({1000, 1000})->Args({1000, 1234})->Args({997, 1});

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

// The float tables are computed beside the 16-bit ones while the option is on.
void BerechneSignale(benchmark::State& state) {
    TFrequenzGenerator& gen = generator();
    gen.SetHighResolution(state.range(0) != 0);
    for (auto _ : state) {
        gen.BerechneSignale();
        benchmark::DoNotOptimize(gen.Table(FGSinus, 0));
    }
}
BENCHMARK(BerechneSignale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
    const double copy = reporter.seconds["Memcpy176400"];
    const double tables = reporter.seconds["BerechneSignale/0"];
    const double floatTables = reporter.seconds["BerechneSignale/1"];
    for (const char* pair : {"1000/1000", "1000/1234", "997/1"}) {
        const double render = reporter.seconds[std::string("FuelleWelle/") + pair];
        if (render > 0 && copy > 0)
            std::printf("FuelleWelle %s Hz / memcpy of 176400 bytes: %.2fx (goal at most 4x)\n",
                        pair, render / copy);
        const double floatRender = reporter.seconds[std::string("FuelleWelleFloat/") + pair];
        if (render > 0 && floatRender > 0)
            std::printf("FuelleWelle %s Hz in float / in 16 bits: %.2fx\n", pair,
                        floatRender / render);
        const double restart = reporter.seconds[std::string("RestartFloat/") + pair];
        if (render > 0 && restart > 0)
            std::printf(
                "restart %s Hz in float / FuelleWelle in 16 bits: %.2fx (goal at most 2x)\n", pair,
                restart / render);
    }
    if (tables > 0) std::printf("BerechneSignale: %.2f ms (goal under 5 ms)\n", tables * 1000);
    if (floatTables > 0)
        std::printf("BerechneSignale with the float tables: %.2f ms\n", floatTables * 1000);
    benchmark::Shutdown();
    return 0;
}

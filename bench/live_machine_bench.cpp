// bench: what reading this Linux machine's figures costs, once a meter tick: the idle
// counter from /proc/stat, memory, the connection counts and the network bindings.
#include <benchmark/benchmark.h>

#include "host/devices/live_linux/live_machine.h"

namespace {

using host::live::LiveMachine;

void BM_IdleTime(benchmark::State& state) {
    LiveMachine machine;
    for (auto _ : state) benchmark::DoNotOptimize(machine.IdleTime());
}
BENCHMARK(BM_IdleTime);

void BM_Memory(benchmark::State& state) {
    LiveMachine machine;
    for (auto _ : state) benchmark::DoNotOptimize(machine.Memory());
}
BENCHMARK(BM_Memory);

void BM_Counts(benchmark::State& state) {
    LiveMachine machine;
    for (auto _ : state) benchmark::DoNotOptimize(machine.Counts());
}
BENCHMARK(BM_Counts);

void BM_NicBindings(benchmark::State& state) {
    LiveMachine machine;
    for (auto _ : state) benchmark::DoNotOptimize(machine.NicBindings());
}
BENCHMARK(BM_NicBindings);

void BM_RasConnections(benchmark::State& state) {
    LiveMachine machine;
    for (auto _ : state) benchmark::DoNotOptimize(machine.RasConnections());
}
BENCHMARK(BM_RasConnections);

}  // namespace

BENCHMARK_MAIN();

// bench: what one tick of a meter costs on the host: time, heap allocations and program
// memory. A tick is the timer step (scroll, sample, new column, plot) and the paint that
// copies the graph to the window.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "window/meter_registry.h"
#include "app/startup.h"
#include "fake_device.h"
#include "host/core/resources.h"
#include "host/shell/shell.h"
#include "host/system/host_registry.h"
#include "meters/cpu_meter.h"
#include "meters/ras_meter.h"
#include "platform/platform.h"

namespace {

std::atomic<long> g_heap_allocations{0};

// Registers a meter in the first slot, creates its window and shows it, as startup does.
template <class Meter>
HWND StartMeter(Meter* meter, LPCWSTR title) {
    cpuMeter = meter;
    meterRegistry.Clear();
    meterRegistry.Append(&cpuMeter);
    CopySettings(meter);
    meter->ValidateSettings();
    HWND window = meter->CreateMeterWindow(reinterpret_cast<HINSTANCE>(uintptr_t(0x10000)),
                                           nullptr, title, MeterDialogProc, 0);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return window;
}

void StopMeter(HWND window) {
    DestroyWindow(window);
    delete cpuMeter;
    cpuMeter = nullptr;
    meterRegistry.Clear();
    host::ResetHost();
}

void ReportPerTick(benchmark::State& state, long allocations) {
    state.counters["heap_allocs_per_tick"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["program_blocks"] = double(host::LiveCount(host::ResourceKind::Memory));
    state.counters["gdi_objects"] = double(host::LiveCount(host::ResourceKind::GdiObject));
}

void BM_CpuMeterTick(benchmark::State& state) {
    // The tests' settable handset: its clocks move only when the bench says so.
    test_support::FakeDevice device;
    device.uptime = 0;
    host::AttachDevice(&device);
    host::SetScreenMetrics({480, 640});
    CpuMeter* meter = new CpuMeter;
    HWND window = StartMeter(meter, u"Vantlow");

    unsigned busy = 0;
    long allocations = 0;
    for (auto _ : state) {
        device.idle_percent = 100 - busy;
        device.Advance(2000);
        busy = (busy + 37) % 101;
        long before = g_heap_allocations.load(std::memory_order_relaxed);
        meter->OnTimer(window, 123);
        UpdateWindow(window);
        allocations += g_heap_allocations.load(std::memory_order_relaxed) - before;
    }
    ReportPerTick(state, allocations);
    StopMeter(window);
}
BENCHMARK(BM_CpuMeterTick);

void BM_RasMeterTick(benchmark::State& state) {
    // The tests' settable handset: its clocks move only when the bench says so.
    test_support::FakeDevice device;
    device.uptime = 0;
    host::AttachDevice(&device);
    host::SetScreenMetrics({480, 640});
    host::registry::SetDword(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Modem", u"Count", 1);
    host::registry::SetDword(HKEY_LOCAL_MACHINE, u"System\\State\\Connections\\Cellular", u"Count",
                             0);
    host::registry::SetDword(HKEY_CURRENT_USER, u"Software\\Sharp\\ShPhoneLib", u"RFStrength", 4);
    device.ras = {{1, u"My ISP", 0, 0}};
    RasMeter* meter = new RasMeter;
    HWND window = StartMeter(meter, u"Vantlow_RAS");

    long allocations = 0;
    for (auto _ : state) {
        device.Advance(2000);
        device.ras[0].bytes_sent += 3000;
        device.ras[0].bytes_received += 7000;
        long before = g_heap_allocations.load(std::memory_order_relaxed);
        meter->OnTimer(window, 124);
        UpdateWindow(window);
        allocations += g_heap_allocations.load(std::memory_order_relaxed) - before;
    }
    ReportPerTick(state, allocations);
    StopMeter(window);
}
BENCHMARK(BM_RasMeterTick);

}  // namespace

// Counts every heap allocation of the process, the host's included.
void* operator new(std::size_t size) {
    g_heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

BENCHMARK_MAIN();

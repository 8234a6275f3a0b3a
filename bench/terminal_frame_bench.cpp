// bench: what one frame of the terminal view costs: building the cells of three
// meter-sized windows and encoding the difference from the frame before, in time, bytes
// written and heap allocations. A meter scrolls by one column each tick, so most of its
// cells change; a single changed pixel is the smallest frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "host/core/image.h"
#include "host/views/terminal/cells.h"

namespace {

std::atomic<long> g_heap_allocations{0};

using host::Image;
using host::views::terminal::CellEncoder;
using host::views::terminal::CellGrid;

constexpr int kColumns = 120, kRows = 40;
constexpr int kMeterWidth = 32, kMeterHeight = 18;

// A bar graph: columns of varying height over a black background, with a plot line.
void DrawGraph(Image& image, int phase) {
    for (int x = 0; x < image.width; ++x) {
        const int height = (x * 7 + phase * 5) % image.height;
        for (int y = 0; y < image.height; ++y) {
            const bool bar = y >= image.height - height;
            image.At(x, y) = bar ? (0x0000FF00u | uint32_t(y * 12)) : 0u;
        }
        image.At(x, (x + phase) % image.height) = 0x00FFFFFF;
    }
}

void Frame(benchmark::State& state, bool scroll) {
    std::vector<Image> meters(3, Image(kMeterWidth, kMeterHeight));
    CellGrid shown, next;
    CellEncoder encoder;
    std::string out;
    shown.Reset(kColumns, kRows);
    int phase = 0;
    long bytes = 0;
    auto draw = [&] {
        next.Reset(kColumns, kRows);
        int column = 0;
        for (const Image& meter : meters) {
            next.DrawImage(meter, column, 0);
            column += meter.width + 1;
        }
        out.clear();
        encoder.Encode(shown, next, out);
        std::swap(shown, next);
    };
    for (Image& meter : meters) DrawGraph(meter, phase);
    draw();
    draw();  // warm: both grids and the output hold their storage
    const long allocations_before = g_heap_allocations.load();
    for (auto _ : state) {
        ++phase;
        if (scroll) {
            for (Image& meter : meters) DrawGraph(meter, phase);
        } else {
            meters[0].At(phase % kMeterWidth, 3) ^= 0x00FF0000u;
        }
        draw();
        bytes += long(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    state.counters["heap_allocs_per_frame"] = benchmark::Counter(
        double(g_heap_allocations.load() - allocations_before), benchmark::Counter::kAvgIterations);
}

void BM_TerminalFrameThreeMetersScroll(benchmark::State& state) { Frame(state, true); }
void BM_TerminalFrameOnePixel(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_TerminalFrameThreeMetersScroll);
BENCHMARK(BM_TerminalFrameOnePixel);

}  // namespace

void* operator new(std::size_t size) {
    g_heap_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

BENCHMARK_MAIN();

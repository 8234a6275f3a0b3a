#!/usr/bin/env bash
# scripts: builds the benchmarks optimised and runs them: the time and the heap
# allocations of one meter tick (timer step and paint) on the host, then the cost of
# reading the live Linux machine's figures, and one frame of the terminal view.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake --preset bench >/dev/null
cmake --build --preset bench --target meter_tick_bench live_machine_bench terminal_frame_bench
build/bench/bench/meter_tick_bench "$@"
build/bench/bench/live_machine_bench "$@"
build/bench/bench/terminal_frame_bench "$@"

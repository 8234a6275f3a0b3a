#!/usr/bin/env bash
# scripts: builds Vantlow and runs it on the virtual handset with the demo script;
# the virtual screen ends up in out/screen.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target vantlow-emu
mkdir -p out
build/release/vantlow-emu --ini demo/vantlow.ini --script demo/cpu.vts
echo "screen written to out/screen.png"

#!/usr/bin/env bash
# scripts: builds Vantlow and runs it on the virtual handset with the three-meter preview
# (examples/three-meters.vts and its settings): the CPU, RAS and NDIS meters side by side
# with moving traffic, a fading signal and a hang-up. The screens it pictures end up in
# out/three-meters.png (portrait) and out/three-meters-landscape.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target vantlow-emu
mkdir -p out
# The script writes its pictures into the folder it runs in.
(cd out && "$root/build/release/vantlow-emu" --ini "$root/examples/three-meters.ini" \
    --script "$root/examples/three-meters.vts")
echo "screens written to out/three-meters.png and out/three-meters-landscape.png"

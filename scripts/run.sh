#!/usr/bin/env bash
# scripts: builds vantlow and runs it on this machine: the live meters as layer surfaces
# under a Wayland compositor that offers layer-shell, else in an X window when DISPLAY
# reaches a server, else in this terminal, else headless (see the README for the VANTLOW_
# environment variables). The settings file is build/release/vantlow.ini.
# scripts/demo.sh runs the program in the virtual handset instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release --target vantlow
exec build/release/vantlow

#!/usr/bin/env bash
# scripts: records Wine's answer to the drawing cases (tests/oracle/wine_answer.txt), which
# the host's drawing oracle test holds the stand-in to. Run after changing the cases.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh --tests >/dev/null
# shellcheck source=tests/wine/wine_env.sh
source tests/wine/wine_env.sh
trap wine_env_stop EXIT
wine_env_start 480 640
wine_run 120 build/windows/drawing-oracle.exe | tr -d '\r' > tests/oracle/wine_answer.txt.new
mv tests/oracle/wine_answer.txt.new tests/oracle/wine_answer.txt
echo "refresh-drawing-oracle: $(wc -l < tests/oracle/wine_answer.txt) cases recorded from $(wine_run 30 --version 2>/dev/null || echo Wine)"

#!/usr/bin/env bash
# scripts: compiles every program source as C++03 against mingw-w64's Windows headers,
# and the executable's resources with the Windows resource compiler.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
status=0
for file in src/base/*.cpp src/window/*.cpp src/app/*.cpp src/settings/*.cpp src/graph/*.cpp src/meters/*.cpp src/platform/desktop/*.cpp; do
  [[ -e $file ]] || continue
  if ! "$compiler" -std=c++03 -fno-exceptions -fno-rtti -Wall -Wextra -Werror \
      -DUNICODE -D_UNICODE -I src -fsyntax-only "$file"; then
    echo "check-win32: $file does not compile as C++03 against the Windows headers" >&2
    status=1
  fi
done
resources=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}
if ! "$resources" src/app/vantlow.rc -O coff -o /dev/null; then
  echo "check-win32: src/app/vantlow.rc does not compile" >&2
  status=1
fi
[[ $status -eq 0 ]] && echo "check-win32: every program source compiles"
exit $status

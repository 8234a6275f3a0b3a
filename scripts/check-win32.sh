#!/usr/bin/env bash
# scripts: compiles every program source as C++03 against mingw-w64's Windows headers.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
status=0
for file in src/app/*.cpp src/settings/*.cpp src/graph/*.cpp src/meters/*.cpp; do
  [[ -e $file ]] || continue
  if ! "$compiler" -std=c++03 -fno-exceptions -fno-rtti -Wall -Wextra -Werror \
      -DUNICODE -D_UNICODE -I src -fsyntax-only "$file"; then
    echo "check-win32: $file does not compile as C++03 against the Windows headers" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "check-win32: every program source compiles"
exit $status

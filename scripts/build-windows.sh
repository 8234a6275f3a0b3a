#!/usr/bin/env bash
# scripts: links the program for desktop Windows with mingw-w64: build/windows/Vantlow.exe.
# With --tests it also builds what the Wine checks run: the program with scripted figures
# (VantlowScripted.exe), the shell that plays the handset's taskbar (wine-shell.exe), the
# drawing oracle (drawing-oracle.exe) and the checks of the desktop stand-in
# (desktop-standin-test.exe).
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++}
windres=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}
out=build/windows
mkdir -p "$out"

# The program is handset code: C++03, no exceptions, no RTTI, UTF-16 entry point, one
# static executable that needs nothing beside it.
program_flags=(-std=c++03 -fno-exceptions -fno-rtti -Wall -Wextra -Werror -O2
               -DUNICODE -D_UNICODE -municode -mwindows -static)
program_sources=(src/window/*.cpp src/app/*.cpp src/settings/*.cpp src/graph/*.cpp src/meters/*.cpp
                 src/platform/desktop/*.cpp)
program_libraries=(-lrasapi32 -lgdi32 -luser32 -ladvapi32)
# vantlow-emu's script parser, built into the Wine shell too.
script_parser_sources=(src/host/devices/virtual_handset/script.cpp
                       src/host/devices/virtual_handset/text.cpp src/host/core/utf.cpp
                       src/host/core/screen_text.cpp)

"$windres" src/app/vantlow.rc -O coff -o "$out/vantlow.res"

# Links the program with any further options (-I, -D) and extra sources.
link_program() {
  local exe=$1
  shift
  local options=() extra=()
  while (($#)); do
    case $1 in
      -I* | -D*) options+=("$1") ;;
      *) extra+=("$1") ;;
    esac
    shift
  done
  "$cxx" "${program_flags[@]}" -I src "${options[@]}" "${program_sources[@]}" "${extra[@]}" \
    "$out/vantlow.res" "${program_libraries[@]}" -o "$exe"
}

link_program "$out/Vantlow.exe"
echo "build-windows: $out/Vantlow.exe"

if [[ ${1:-} == --tests ]]; then
  # The platform header includes the figures hook last, in every source of this build.
  link_program "$out/VantlowScripted.exe" -Itools/wine-shell/scripted \
    '-DPLATFORM_FIGURES_HOOK="scripted_figures.h"' tools/wine-shell/scripted/scripted_figures.cpp
  # The shell reads its scripts with vantlow-emu's own parser, which needs only the C++
  # standard library and the host's UTF-8 conversion.
  "$cxx" -std=c++20 -O2 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -municode -static \
    -I src -I tools/wine-shell tools/wine-shell/*.cpp "${script_parser_sources[@]}" \
    -lgdi32 -luser32 -ladvapi32 -lshell32 -o "$out/wine-shell.exe"
  "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -municode -static \
    -I src tests/oracle/drawing_oracle.cpp tests/oracle/oracle_main_windows.cpp -lgdi32 -luser32 \
    -o "$out/drawing-oracle.exe"
  "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -municode -static \
    -I src tests/wine/desktop_standin_test.cpp src/platform/desktop/*.cpp -luser32 -ladvapi32 \
    -o "$out/desktop-standin-test.exe"
  echo "build-windows: $out/VantlowScripted.exe $out/wine-shell.exe $out/drawing-oracle.exe" \
    "$out/desktop-standin-test.exe"
fi

#!/usr/bin/env bash
# wine: runs each scenario in vantlow-emu and, as Vantlow.exe with scripted figures, under
# Wine beside the wine-shell taskbar; the two must print the same message boxes, hang-ups
# and windows (the desktop's dialog class read as the handset's) and show the same
# pixels in the program's windows at every snapshot.
#
#   run_scenarios.sh EMU COMPARE_SNAPSHOT [NAME...]
#
# Each scenario is tests/wine/scenarios/NAME.vts, with NAME.ini (UTF-8, one setting a
# line) and NAME.args ("--taskbar KIND"). "snapshot LABEL" names a snapshot, which each
# side writes in its own format. Under Wine the script's clock drives the program's
# ticks (wine-shell); taps are real clicks on the X server. Needs
# build/windows/{VantlowScripted,wine-shell}.exe (scripts/build-windows.sh --tests); the
# checks of the desktop stand-in and the drawing oracle run there too when they are
# built, and one bad script must be refused alike by vantlow-emu and the shell.
# Everything runs in a private Xvfb and Wine prefix that are removed at the end.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
emu=$1
compare=$2
shift 2
cd "$root" || exit 1
# shellcheck source=tests/wine/wine_env.sh
source "$here/wine_env.sh"

names=("$@")
if ((${#names[@]} == 0)); then
  for f in "$here"/scenarios/*.vts; do names+=("$(basename "$f" .vts)"); done
fi

for exe in VantlowScripted wine-shell; do
  [[ -f build/windows/$exe.exe ]] || { echo "wine: build/windows/$exe.exe is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-scenarios.XXXXXX")
clicker=
cleanup() {
  [[ -n $clicker ]] && kill "$clicker" 2>/dev/null && wait "$clicker" 2>/dev/null
  [[ -z ${VANTLOW_WINE_REUSE:-} ]] && wine_env_stop
  rm -rf "$work"
}
trap cleanup EXIT

# VANTLOW_WINE_REUSE=1 runs in the display and prefix already named by DISPLAY and
# WINEPREFIX (while working on a scenario); otherwise everything is made afresh.
if [[ -n ${VANTLOW_WINE_REUSE:-} ]]; then
  WINE_ENV_LOADER=$(wine_env_loader) && WINE_ENV_SERVER=$(wine_env_server) || exit 1
  export WINEDEBUG=-all
else
  wine_env_start 480 640 || exit 1
fi

# Window lists are compared as sets: the two window managers list them in different
# orders. Leak lines are vantlow-emu's alone.
normalise() {
  awk '
    /^window / { block[++n] = $0; next }
    { flush(); if ($0 !~ /^leak / && $0 !~ /^status /) print }
    END { flush() }
    function flush(   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && block[j - 1] > block[j]; j--) {
        t = block[j]; block[j] = block[j - 1]; block[j - 1] = t
      }
      for (i = 1; i <= n; i++) print block[i]
      n = 0
    }'
}

# Clicks wherever wine-shell asks, then tells it so.
click_loop() {
  local dir=$1
  while :; do
    if [[ -f $dir/tap-request ]]; then
      read -r x y < "$dir/tap-request"
      rm -f "$dir/tap-request"
      timeout 10 xdotool mousemove "$x" "$y" click 1 >/dev/null 2>&1
      : > "$dir/tap-done"
    fi
    sleep 0.02
  done
}

failures=0
# The desktop stand-in for the handset-only calls, on this real Win32.
if [[ -f build/windows/desktop-standin-test.exe ]]; then
  if wine_run 120 build/windows/desktop-standin-test.exe > "$work/standin.txt" 2>/dev/null; then
    tr -d '\r' < "$work/standin.txt" | tail -n 1 | sed 's/^/wine: /'
  else
    tr -d '\r' < "$work/standin.txt" | sed 's/^/wine: /' >&2
    failures=$((failures + 1))
  fi
fi

# One bad script read by both sides: the Wine shell reads scripts with vantlow-emu's
# parser, so both refuse it before anything runs, with the same lines and status. CR LF
# line ends and tabs are fine; an unclosed quote is not. A line the shell cannot play is
# refused the same way, by the shell alone.
bad=$work/bad-script
mkdir -p "$bad"
: > "$bad/diff"
printf 'windows\r\nwait\t500\t# a tab separates\r\nras connect "My ISP\r\ncpu 101\nnic add W wifi 10\nstart\nstart\n' \
  > "$bad/bad.vts"
printf 'start\nwait 500\nrotate 640x480\nsnapshot shot.ppm 2\n' > "$bad/unplayable.vts"
timeout -k 5 60 "$emu" --script "$bad/bad.vts" > "$bad/emu.out" 2> "$bad/emu.err"
emu_status=$?
wine_run 60 build/windows/wine-shell.exe --exe "Z:$bad/Vantlow.exe" --script "Z:$bad/bad.vts" \
  > "$bad/wine.out" 2> "$bad/wine.err"
wine_status=$?
wine_run 60 build/windows/wine-shell.exe --exe "Z:$bad/Vantlow.exe" \
  --script "Z:$bad/unplayable.vts" > "$bad/unplayable.out" 2> "$bad/unplayable.err"
unplayable_status=$?
tr -d '\r' < "$bad/wine.err" > "$bad/wine.txt"
tr -d '\r' < "$bad/unplayable.err" > "$bad/unplayable.txt"
if [[ $emu_status -eq 2 && $wine_status -eq 2 && ! -s $bad/emu.out && ! -s $bad/wine.out ]] &&
    [[ $(grep -c '^script:[0-9]*: ' "$bad/emu.err") -eq 4 ]] &&
    diff -u "$bad/emu.err" "$bad/wine.txt" > "$bad/diff" &&
    [[ $unplayable_status -eq 2 && ! -s $bad/unplayable.out ]] &&
    grep -q '^script:3: rotate is not played here' "$bad/unplayable.txt" &&
    grep -q '^script:4: ZOOM is not played here' "$bad/unplayable.txt"; then
  echo "wine: vantlow-emu and the Wine shell refuse a bad script alike"
else
  echo "wine: vantlow-emu (status $emu_status) and the Wine shell (status $wine_status) read" \
    "a bad script differently:" >&2
  sed 's/^/  /' "$bad/diff" "$bad/emu.err" "$bad/wine.txt" "$bad/unplayable.txt" >&2
  failures=$((failures + 1))
fi

# The plain Vantlow.exe, measuring this machine: it stands beside the taskbar, its RAS
# and NDIS meters wait hidden for data there is none of, a real click shows the memory
# box, and it ends when its window is closed.
if [[ -f build/windows/Vantlow.exe ]]; then
  real=$work/real
  mkdir -p "$real"
  cp build/windows/Vantlow.exe "$real/Vantlow.exe"
  printf 'wait 2500\nwindows\ntap 410 35\n' > "$real/real.vts"
  click_loop "$real" &
  clicker=$!
  wine_run 120 build/windows/wine-shell.exe --real --exe "Z:$real/Vantlow.exe" \
    --script "Z:$real/real.vts" --tap-dir "Z:$real" > "$real/out" 2> "$real/err"
  real_status=$?
  kill "$clicker" 2>/dev/null
  wait "$clicker" 2>/dev/null
  clicker=
  tr -d '\r' < "$real/out" > "$real/out.txt"
  if [[ $real_status -eq 0 ]] &&
      grep -qx 'window "Dialog" "Vantlow" 396,30 32x18 visible' "$real/out.txt" &&
      grep -qx 'window "Dialog" "Vantlow_RAS" 394,30 16x18 hidden' "$real/out.txt" &&
      grep -qx 'window "Dialog" "Vantlow_NDIS" 394,30 16x18 hidden' "$real/out.txt" &&
      grep -q '^messagebox "Vantlow Ver.0.32" MB_OK "Memory Free   : [0-9]*\.[0-9]MB' "$real/out.txt" &&
      grep -qx 'exit 0' "$real/out.txt"; then
    echo "wine: Vantlow.exe runs beside the taskbar and answers a real click"
  else
    echo "wine: Vantlow.exe did not run as it should (status $real_status):" >&2
    sed 's/^/  /' "$real/out.txt" >&2
    failures=$((failures + 1))
  fi
fi

for name in "${names[@]}"; do
  dir=$work/$name
  mkdir -p "$dir/emu" "$dir/wine"
  # NAME.args: "--taskbar KIND", which both sides take.
  extra_args=()
  [[ -f $here/scenarios/$name.args ]] && read -r -a extra_args < "$here/scenarios/$name.args"
  ini_args=()
  if [[ -f $here/scenarios/$name.ini ]]; then
    sed 's/$/\r/' "$here/scenarios/$name.ini" | iconv -f UTF-8 -t UTF-16LE > "$dir/settings.ini"
    cp "$dir/settings.ini" "$dir/wine/Vantlow.ini"
    ini_args=(--ini "$dir/settings.ini")
  fi
  labels=$(sed -n 's/^snapshot \([A-Za-z0-9_-]*\).*/\1/p' "$here/scenarios/$name.vts")
  sed "s|^snapshot \\([A-Za-z0-9_-]*\\).*|snapshot $dir/emu/\\1.png|" "$here/scenarios/$name.vts" \
    > "$dir/emu.vts"
  # Wine takes forward slashes in its paths.
  winedir="Z:$dir/wine"
  sed "s|^snapshot \\([A-Za-z0-9_-]*\\).*|snapshot $winedir/\\1.ppm|" \
    "$here/scenarios/$name.vts" > "$dir/wine.vts"
  cp build/windows/VantlowScripted.exe "$dir/wine/Vantlow.exe"

  timeout -k 5 120 "$emu" "${extra_args[@]}" "${ini_args[@]}" --script "$dir/emu.vts" > "$dir/emu.out" 2> "$dir/emu.err"
  echo "status $?" >> "$dir/emu.out"

  click_loop "$dir/wine" &
  clicker=$!
  wine_run 180 build/windows/wine-shell.exe --exe "$winedir/Vantlow.exe" \
    --script "Z:$dir/wine.vts" --tap-dir "$winedir" "${extra_args[@]}" \
    > "$dir/wine.out" 2> "$dir/wine.err"
  shell_status=$?
  kill "$clicker" 2>/dev/null
  wait "$clicker" 2>/dev/null
  clicker=

  ok=1
  if [[ $shell_status -ne 0 ]]; then
    echo "wine: $name: wine-shell ended with status $shell_status" >&2
    sed 's/^/  /' "$dir/wine.err" >&2
    ok=0
  fi
  if ! diff -u <(normalise < "$dir/emu.out") <(tr -d '\r' < "$dir/wine.out" | normalise) \
      > "$dir/diff"; then
    echo "wine: $name: vantlow-emu and Wine printed different things:" >&2
    sed 's/^/  /' "$dir/diff" >&2
    ok=0
  fi
  for label in $labels; do
    if ! result=$("$compare" "$dir/emu/$label.png" "$dir/wine/$label.ppm" \
        "$dir/wine/$label.ppm.rects" 2>&1); then
      echo "wine: $name: snapshot $label differs:" >&2
      echo "$result" | sed 's/^/  /' >&2
      ok=0
    fi
  done
  if ((ok)); then
    echo "wine: $name: same in vantlow-emu and under Wine"
  else
    failures=$((failures + 1))
    if [[ -n ${KEEP_WINE_RESULTS:-} ]]; then
      mkdir -p "$KEEP_WINE_RESULTS" && cp -r "$dir" "$KEEP_WINE_RESULTS/"
    fi
  fi
done

# This Wine must still draw the oracle's cases as the recorded answer says, or the
# answer the stand-in is held to has gone stale.
if [[ -f build/windows/drawing-oracle.exe && -f tests/oracle/wine_answer.txt ]]; then
  wine_run 120 build/windows/drawing-oracle.exe 2>/dev/null | tr -d '\r' > "$work/oracle.txt"
  if diff -u tests/oracle/wine_answer.txt "$work/oracle.txt" > "$work/oracle.diff"; then
    echo "wine: the drawing oracle's recorded answer is this Wine's"
  else
    echo "wine: this Wine draws the oracle's cases differently from the recorded answer" \
      "(scripts/refresh-drawing-oracle.sh):" >&2
    head -n 40 "$work/oracle.diff" | sed 's/^/  /' >&2
    failures=$((failures + 1))
  fi
fi

((failures == 0)) || { echo "wine: $failures check(s) failed" >&2; exit 1; }
echo "wine: every scenario agrees"

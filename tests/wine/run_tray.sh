#!/usr/bin/env bash
# wine: the meters as a PC's notification icons. Each scenario runs in vantlow-emu
# (--taskbar pc) and, as Vantlow.exe with scripted figures, under Wine's virtual desktop,
# whose explorer shows a PC's taskbar ("Shell_TrayWnd"); at every snapshot each icon the
# emulator shows must be on Wine's screen with the same pixels, in the order of Wine's
# shell (compare_snapshot --icons).
#
#   run_tray.sh EMU COMPARE_SNAPSHOT [NAME...]
#
# Each scenario is tests/wine/tray/NAME.vts with NAME.ini beside it when it has one
# (UTF-8, one setting a line). Every "snapshot LABEL" follows a "windows" line: the icons
# vantlow-emu lists last before the window list are the ones its snapshot shows. Needs
# build/windows/{VantlowScripted,wine-shell}.exe (scripts/build-windows.sh --tests).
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
  for f in "$here"/tray/*.vts; do names+=("$(basename "$f" .vts)"); done
fi
command -v xdotool >/dev/null || { echo "wine-tray: xdotool is missing" >&2; exit 1; }
for exe in VantlowScripted wine-shell; do
  [[ -f build/windows/$exe.exe ]] || { echo "wine-tray: build/windows/$exe.exe is missing" >&2; exit 1; }
done

width=640 height=480
work=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-tray.XXXXXX")
explorer=
cleanup() {
  wine_env_stop
  [[ -n $explorer ]] && wait "$explorer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wine_env_start "$width" "$height" || exit 1
# The virtual desktop is named Default, the desktop every program started here opens
# in. Wine's explorer shows its whole taskbar only on a desktop named "shell" or one
# with EnableShell set: elsewhere its "Shell_TrayWnd" stays hidden until an icon comes.
timeout -k 5 60 "$WINE_ENV_LOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops\Default' \
  /v EnableShell /t REG_DWORD /d 1 /f >/dev/null 2>&1 || { echo "wine-tray: reg add failed" >&2; exit 1; }
"$WINE_ENV_LOADER" explorer "/desktop=Default,${width}x${height}" >"$work/explorer.log" 2>&1 &
explorer=$!
# Programs started before the desktop is there would open in one of their own.
waited=0
until xdotool search --name "Wine desktop" >/dev/null 2>&1; do
  waited=$((waited + 1))
  if ((waited > 600)) || ! kill -0 "$explorer" 2>/dev/null; then
    echo "wine-tray: Wine's virtual desktop did not come up" >&2
    exit 1
  fi
  sleep 0.1
done

# For each "windows" block in vantlow-emu's output, the icons it listed last before it,
# as compare_snapshot --icons takes them (ID:SIDE,...), and the taskbar (X,Y,W,H).
emu_icons() {
  awk '
    /^icons/ { list = ""; for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+$/ && $(i + 1) ~ /^[0-9]+x[0-9]+$/) {
        split($(i + 1), size, "x"); list = list (list == "" ? "" : ",") $i ":" size[1] } }
    /^window "Shell_TrayWnd"/ { split($4, at, ","); split($5, size, "x")
      print list, at[1] "," at[2] "," size[1] "," size[2] }'
}

failures=0
for name in "${names[@]}"; do
  dir=$work/$name
  mkdir -p "$dir/emu" "$dir/wine"
  ini_args=()
  if [[ -f $here/tray/$name.ini ]]; then
    sed 's/$/\r/' "$here/tray/$name.ini" | iconv -f UTF-8 -t UTF-16LE > "$dir/settings.ini"
    cp "$dir/settings.ini" "$dir/wine/Vantlow.ini"
    ini_args=(--ini "$dir/settings.ini")
  fi
  labels=$(sed -n 's/^snapshot \([A-Za-z0-9_-]*\).*/\1/p' "$here/tray/$name.vts")
  sed "s|^snapshot \\([A-Za-z0-9_-]*\\).*|snapshot $dir/emu/\\1.png|" "$here/tray/$name.vts" > "$dir/emu.vts"
  sed "s|^snapshot \\([A-Za-z0-9_-]*\\).*|snapshot Z:$dir/wine/\\1.ppm|" "$here/tray/$name.vts" > "$dir/wine.vts"
  cp build/windows/VantlowScripted.exe "$dir/wine/Vantlow.exe"

  timeout -k 5 120 "$emu" --taskbar pc --screen "${width}x$height" "${ini_args[@]}" \
    --script "$dir/emu.vts" > "$dir/emu.out" 2> "$dir/emu.err"
  emu_status=$?
  wine_run 180 build/windows/wine-shell.exe --exe "Z:$dir/wine/Vantlow.exe" \
    --script "Z:$dir/wine.vts" --taskbar pc > "$dir/wine.out" 2> "$dir/wine.err"
  shell_status=$?

  ok=1
  if [[ $emu_status -ne 0 || $shell_status -ne 0 ]]; then
    echo "wine-tray: $name: vantlow-emu ended with status $emu_status, wine-shell with $shell_status" >&2
    sed 's/^/  /' "$dir/emu.err" "$dir/wine.err" >&2
    ok=0
  fi
  mapfile -t shown < <(emu_icons < "$dir/emu.out")
  index=0
  for label in $labels; do
    read -r icons taskbar <<<"${shown[index]:-}"
    index=$((index + 1))
    if [[ -z ${icons:-} || -z ${taskbar:-} ]]; then
      echo "wine-tray: $name: snapshot $label has no icons listed before a window list" >&2
      ok=0
      continue
    fi
    if ! "$compare" --icons "$dir/emu/$label.png" "$dir/wine/$label.ppm" "$taskbar" "$icons" \
        > "$dir/$label.places" 2>&1; then
      echo "wine-tray: $name: snapshot $label: the icons differ:" >&2
      sed 's/^/  /' "$dir/$label.places" >&2
      ok=0
    fi
  done
  if ((ok)); then
    echo "wine-tray: $name: the icons are vantlow-emu's under Wine"
  else
    failures=$((failures + 1))
    if [[ -n ${KEEP_WINE_RESULTS:-} ]]; then
      mkdir -p "$KEEP_WINE_RESULTS" && cp -r "$dir" "$KEEP_WINE_RESULTS/"
    fi
  fi
done

((failures == 0)) || { echo "wine-tray: $failures scenario(s) failed" >&2; exit 1; }
echo "wine-tray: every scenario agrees"

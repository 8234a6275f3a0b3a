#!/usr/bin/env bash
# wine: the meters as a PC's notification icons. Each scenario runs in vantlow-emu
# (--taskbar pc) and, as Vantlow.exe with scripted figures, under Wine's virtual desktop,
# whose explorer shows a PC's taskbar ("Shell_TrayWnd"); at every snapshot each icon the
# emulator shows must be on Wine's screen with the same pixels, in the same order
# (compare_snapshot --icons). Clicks on icons and menus are real clicks on the X
# server (xdotool), where the last snapshot shows the icon and where the menu shows its
# entry; the boxes, menus and the program's exit status must be vantlow-emu's.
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
clicker=
cleanup() {
  [[ -n $clicker ]] && kill "$clicker" 2>/dev/null && wait "$clicker" 2>/dev/null
  wine_env_stop
  [[ -n $explorer ]] && wait "$explorer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wine_env_start "$width" "$height" || exit 1
# The virtual desktop is named Default, the desktop every program started here opens
# in. Wine's explorer shows its whole taskbar only on a desktop named "shell" or one
# with EnableShell set: elsewhere its "Shell_TrayWnd" stays hidden until an icon comes.
# Its small icons are 16 pixels at LogPixels 96 and grow with it (32 at 192), read when
# the desktop starts: start_desktop SIDE ends any desktop and starts one at that size.
desktop_side=
start_desktop() {
  local side=$1 waited=0
  if [[ -n $explorer ]]; then
    timeout -k 2 20 "$WINE_ENV_SERVER" -k >/dev/null 2>&1
    wait "$explorer" 2>/dev/null
    explorer=
    timeout -k 5 60 "$WINE_ENV_SERVER" -w
  fi
  if ! timeout -k 5 60 "$WINE_ENV_LOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops\Default' \
      /v EnableShell /t REG_DWORD /d 1 /f >/dev/null 2>&1 ||
    ! timeout -k 5 60 "$WINE_ENV_LOADER" reg add 'HKCU\Control Panel\Desktop' \
      /v LogPixels /t REG_DWORD /d $((side * 6)) /f >/dev/null 2>&1; then
    echo "wine-tray: reg add failed" >&2
    return 1
  fi
  "$WINE_ENV_LOADER" explorer "/desktop=Default,${width}x${height}" >"$work/explorer.log" 2>&1 &
  explorer=$!
  # Programs started before the desktop is there would open in one of their own.
  until xdotool search --name "Wine desktop" >/dev/null 2>&1; do
    waited=$((waited + 1))
    if ((waited > 600)) || ! kill -0 "$explorer" 2>/dev/null; then
      echo "wine-tray: Wine's virtual desktop did not come up" >&2
      return 1
    fi
    sleep 0.1
  done
  desktop_side=$side
}

# For each "windows" block in vantlow-emu's output, the icons it listed last before it,
# as compare_snapshot --icons takes them (ID:SIDE,...), and the taskbar (X,Y,W,H).
emu_icons() {
  awk '
    /^icons/ { list = ""; for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+$/ && $(i + 1) ~ /^[0-9]+x[0-9]+$/) {
        split($(i + 1), size, "x"); list = list (list == "" ? "" : ",") $i ":" size[1] } }
    /^window "Shell_TrayWnd"/ { split($4, at, ","); split($5, size, "x")
      print list, at[1] "," at[2] "," size[1] "," size[2] }'
}

# Clicks where wine-shell asks, then tells it so: "X Y"; "icon ID left|right SNAPSHOT",
# where the snapshot shows the icon, as compare_snapshot finds it; "menu LEFT TOP RIGHT
# BOTTOM", the menu's client area on the screen: the entry vantlow-emu picked in its
# menu of the same turn, the entries one under another, of one height; beside the menu
# when it picked none.
click_loop() {
  local dir=$1 x y what id button snapshot label index icons taskbar menus=0
  while :; do
    if [[ -f $dir/wine/tap-request ]]; then
      read -r what id button snapshot < "$dir/wine/tap-request"
      rm -f "$dir/wine/tap-request"
      if [[ $what == icon ]]; then
        label=$(basename "$snapshot" .ppm)
        index=$(grep -nx "$label" "$dir/labels" | cut -d: -f1)
        read -r icons taskbar < <(sed -n "${index:-0}p" "$dir/shown")
        x='' y=''
        if [[ -n ${icons:-} ]] && "$compare" --icons "$dir/emu/$label.png" "$dir/wine/$label.ppm" \
            "$taskbar" "$icons" > "$dir/click.places" 2>&1; then
          IFS=, read -r x y < <(awk -v id="$id" '$1 == "icon" && $2 == id { print $3 }' "$dir/click.places")
        fi
        if [[ -n $x && -n $y ]]; then
          [[ $button == right ]] && button=3 || button=1
          timeout 10 xdotool mousemove "$x" "$y" click "$button" >/dev/null 2>&1
        else
          echo "icon $id is not where snapshot $label shows the icons" >> "$dir/click.errors"
        fi
      elif [[ $what == menu ]]; then
        menus=$((menus + 1))
        read -r x y < <(awk -v n="$menus" -v left="$id" -v top="$button" -v area="$snapshot" '
          /^menu / && ++seen == n {
            split(area, a, " "); right = a[1]; bottom = a[2]
            line = $0; pick = line; sub(/.* -> /, "", pick); sub(/ -> .*/, "", line); sub(/^menu /, "", line)
            count = 0; at = 0
            while (match(line, /"([^"\\]|\\.)*"/)) {
              entry = substr(line, RSTART, RLENGTH); count++
              if (entry == pick) at = count
              line = substr(line, RSTART + RLENGTH)
            }
            if (at) print int((left + right) / 2), int(top + (bottom - top) * (2 * at - 1) / (2 * count))
            else print (left > 10 ? left - 5 : right + 5), top
          }' "$dir/emu.out")
        if [[ -n $x && -n $y ]]; then
          timeout 10 xdotool mousemove "$x" "$y" click 1 >/dev/null 2>&1
        else
          echo "vantlow-emu opened no menu $menus" >> "$dir/click.errors"
        fi
      else
        timeout 10 xdotool mousemove "$what" "$id" click 1 >/dev/null 2>&1
      fi
      : > "$dir/wine/tap-done"
    fi
    sleep 0.02
  done
}

# What both print alike: the boxes and their answers, hang-ups and the exit status.
outcome() { tr -d '\r' | grep -E '^(messagebox|hangup|exit) '; }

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
  # "small-icon-size SIDE" before "start" is the desktop's DPI here.
  side=$(sed -n '/^start/q; s/^small-icon-size \([0-9]*\).*/\1/p' "$here/tray/$name.vts" | tail -n 1)
  side=${side:-16}
  if [[ $side != "$desktop_side" ]]; then
    start_desktop "$side" || exit 1
  fi

  echo "$labels" > "$dir/labels"
  timeout -k 5 120 "$emu" --taskbar pc --screen "${width}x$height" "${ini_args[@]}" \
    --script "$dir/emu.vts" > "$dir/emu.out" 2> "$dir/emu.err"
  emu_status=$?
  emu_icons < "$dir/emu.out" > "$dir/shown"
  click_loop "$dir" &
  clicker=$!
  wine_run 180 build/windows/wine-shell.exe --exe "Z:$dir/wine/Vantlow.exe" \
    --script "Z:$dir/wine.vts" --taskbar pc --tap-dir "Z:$dir/wine" > "$dir/wine.out" 2> "$dir/wine.err"
  shell_status=$?
  kill "$clicker" 2>/dev/null
  wait "$clicker" 2>/dev/null
  clicker=

  ok=1
  if [[ $emu_status -ne 0 || $shell_status -ne 0 ]]; then
    echo "wine-tray: $name: vantlow-emu ended with status $emu_status, wine-shell with $shell_status" >&2
    sed 's/^/  /' "$dir/emu.err" "$dir/wine.err" >&2
    ok=0
  fi
  mapfile -t shown < "$dir/shown"
  if [[ -s $dir/click.errors ]]; then
    echo "wine-tray: $name: a click found no icon:" >&2
    sed 's/^/  /' "$dir/click.errors" >&2
    ok=0
  fi
  if ! diff -u <(outcome < "$dir/emu.out") <(outcome < "$dir/wine.out") > "$dir/diff"; then
    echo "wine-tray: $name: vantlow-emu and Wine ended differently:" >&2
    sed 's/^/  /' "$dir/diff" >&2
    ok=0
  fi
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

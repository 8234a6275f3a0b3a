#!/usr/bin/env bash
# scripts: writes the settings reference, docs/settings.md, and its pictures in
# docs/settings/: the tables from the program's own settings table, each picture from
# vantlow-emu running the program with the default and with one changed setting.
#
#   scripts/gen-settings-docs.sh [--build DIR] [--check]
#
# --build DIR  use vantlow-emu, vantlow-settings and vantlow-settings-docs from DIR
#              (default: build them with the release preset)
# --check      write into a scratch folder and compare with docs/ instead (pictures by
#              their decoded pixels); exit status 1 when docs/ is not current
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=""
check=0
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--check]" >&2; exit 2 ;;
  esac
done
if [[ -z $build ]]; then
  scripts/install-deps.sh run
  cmake --preset release >/dev/null
  cmake --build --preset release --target vantlow-emu vantlow-settings vantlow-settings-docs >/dev/null
  build=build/release
fi
emu=$root/$build/vantlow-emu
[[ $build == /* ]] && emu=$build/vantlow-emu
tool=${emu%/*}/vantlow-settings
docs_tool=${emu%/*}/vantlow-settings-docs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$root/docs
if ((check)); then out=$work/docs; fi
mkdir -p "$out/settings"
rm -f "$out"/settings/*.png

# Forty ticks of made-up activity, the same for every picture of a meter.
cpu=(5 10 20 35 50 65 80 95 100 90 70 50 30 15 5 0 10 25 45 60 75 85 60 40 20 10 30 50 70 90 100 80 55 35 20 10 5 15 25 40)
memory=(50 52 55 58 60 63 65 68 70 68 65 60 55 50 45 40 38 35 33 30 32 35 40 45 50 55 60 62 64 65 63 60 57 54 50 47 45 43 42 40)
signal=(6 6 5 5 4 4 3 3 2 2 3 4 5 6 6 6 5 4 3 2 1 1 2 3 4 5 6 6 5 5 4 4 3 3 4 4 5 5 6 6)

# The script for one meter: its activity for forty ticks, then (for the landscape view)
# a turn of the screen, a snapshot and the window list.
scenario() {
  local meter=$1 view=$2 shot=$3 i
  case $meter in
    ras) echo 'registry HKLM\System\State\Connections\Modem Count 1'
         echo 'ras connect ISP' ;;
    ndis) echo 'registry HKLM\System\State\Connections\Network Count 1'
          echo 'nic add WLAN wireless 55000' ;;
  esac
  echo start
  for i in "${!cpu[@]}"; do
    case $meter in
      cpu) echo "cpu ${cpu[i]}"
           echo "memory ${memory[i]}" ;;
      ras) echo "ras send ISP $((cpu[i] * 80))"
           echo "ras receive ISP $(((100 - cpu[i]) * 160))"
           echo "registry HKCU\\Software\\Sharp\\ShPhoneLib RFStrength ${signal[i]}" ;;
      ndis) echo "nic send WLAN $((cpu[i] * 64 / 100))"
            echo "nic receive WLAN $(((100 - cpu[i]) * 128 / 100))" ;;
    esac
    echo "wait 2000"
  done
  [[ $view == landscape ]] && echo "rotate 640x480"
  echo "snapshot $shot"
  echo "windows"
}

title_of() {
  case $1 in cpu) echo Vantlow ;; ras) echo Vantlow_RAS ;; ndis) echo Vantlow_NDIS ;; esac
}

# Runs the program with one settings line (or none) and prints the rectangle to crop:
# the meter itself, or the right-hand part of the taskbar with the meters on it.
shoot() {
  local meter=$1 view=$2 setting=$3 shot=$4
  local ini=$work/settings.txt
  printf '%s\n' "$setting" > "$ini"
  "$tool" convert "$ini" "$work/settings.ini" >/dev/null
  scenario "$meter" "$view" "$shot" > "$work/script.vts"
  "$emu" --ini "$work/settings.ini" --script "$work/script.vts" > "$work/run.txt"
  local title
  if [[ $view == meter ]]; then title=$(title_of "$meter"); else title=""; fi
  awk -v title="\"$title\"" '
    $1 == "window" && $3 == title { split($4, at, ","); split($5, size, "x"); rect = at[1] " " at[2] " " size[1] " " size[2] }
    END { print rect }' "$work/run.txt" |
  { read -r x y w h
    if [[ $view != meter ]]; then x=$((w - 240)); y=0; w=240; fi
    echo "$x $y $w $h"; }
}

declare -A defaults
while read -r name meter view setting; do
  key="$meter-$view"
  if [[ -z ${defaults[$key]:-} ]]; then
    defaults[$key]=$(shoot "$meter" "$view" "" "$work/default-$key.png")
  fi
  changed=$(shoot "$meter" "$view" "$setting" "$work/changed.png")
  if [[ $view == meter ]]; then layout=row zoom=4; else layout=column zoom=2; fi
  # shellcheck disable=SC2086
  "$docs_tool" pair "$out/settings/$name.png" "$zoom" "$layout" \
    "$work/default-$key.png" ${defaults[$key]} "$work/changed.png" $changed
done < <("$docs_tool" pictures)

"$docs_tool" markdown tools/settings/settings.md.in > "$out/settings.md"

if ((check)); then
  status=0
  if ! diff -u docs/settings.md "$out/settings.md"; then status=1; fi
  for picture in "$out"/settings/*.png; do
    name=${picture##*/}
    if [[ ! -f docs/settings/$name ]]; then
      echo "docs/settings/$name is missing" >&2; status=1
    elif ! "$docs_tool" same "docs/settings/$name" "$picture"; then
      status=1
    fi
  done
  for picture in docs/settings/*.png; do
    [[ -f $out/settings/${picture##*/} ]] || { echo "$picture is no longer made" >&2; status=1; }
  done
  if ((status)); then
    echo "docs/settings.md or its pictures are not current: run scripts/gen-settings-docs.sh" >&2
  else
    echo "docs/settings.md and its pictures are current"
  fi
  exit $status
fi
echo "written: docs/settings.md and docs/settings/*.png"

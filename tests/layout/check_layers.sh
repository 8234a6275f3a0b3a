#!/usr/bin/env bash
# tests/layout: the folders of src/ include each other only downward. Lists every include
# between two folders, fails on a circle (tsort finds it) and on the wrong-way rules: the
# program never includes the host, the host never includes the program, and the host's
# layers, from the bottom core; system, gdi and bus, which know nothing of each other; wm;
# shell; and on top the devices, the views and the session: a layer below the top
# includes only the layers under it.
set -euo pipefail
src=${1:-$(dirname "$0")/../../src}
cd "$src"

edges=$(
  find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sed 's#^\./##' | sort |
  while read -r file; do
    dir=$(dirname "$file")
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
    while read -r included; do
      # Quoted includes are relative to the file's folder first, then to src/.
      if [[ -f $dir/$included ]]; then target=$(realpath -m --relative-to=. "$dir/$included")
      elif [[ -f $included ]]; then target=$included
      else continue
      fi
      target_dir=$(dirname "$target")
      [[ $target_dir == "$dir" ]] || echo "$dir $target_dir $file"
    done
  done | sort -u)

status=0
if ! loops=$(cut -d' ' -f1,2 <<<"$edges" | sort -u | tsort 2>&1 >/dev/null) || [[ -n $loops ]]; then
  echo "check_layers: folders include each other in a circle:" >&2
  echo "$loops" >&2
  status=1
fi

program='^(app|window|settings|graph|meters|base)$'
# The host's layers, from the bottom; system, gdi and bus (the session and system buses'
# plumbing) share one, so none includes another. The devices, views and session (4) stand on all of them.
host_layer() {
  case ${1#host/} in
    core) echo 0 ;;
    system | gdi | bus) echo 1 ;;
    wm) echo 2 ;;
    shell) echo 3 ;;
    *) echo 4 ;;
  esac
}
while read -r from to file; do
  [[ -n $from ]] || continue
  wrong=""
  if [[ $from =~ $program && $to == host* ]]; then wrong="the program includes the host"
  elif [[ $from == host* && $to =~ $program ]]; then wrong="the host includes the program"
  elif [[ $from == host/* && $to == host/* ]] && (( $(host_layer "$from") < 4 )) &&
       (( $(host_layer "$to") >= $(host_layer "$from") )); then
    wrong="the host's ${from#host/} includes ${to#host/}, which is not below it"
  elif [[ $from == platform* && ! $to == platform* ]]; then wrong="the platform header includes $to"
  fi
  if [[ -n $wrong ]]; then
    echo "check_layers: $wrong: $file includes from $to" >&2
    status=1
  fi
done <<<"$edges"

[[ $status -ne 0 ]] || echo "check_layers: $(wc -l <<<"$edges") includes between folders, all downward"
exit $status

#!/usr/bin/env bash
# scripts: puts the wlroots protocol definitions the Wayland view and its tests are
# generated from (layer-shell; virtual-pointer and virtual-keyboard for the tests), which
# no Debian binary package ships, into the build's cache, from the wlroots source package
# that apt fetches. apt reads the deb-src twin of every deb entry of this machine's own
# sources into a private state of its own, so the system's is untouched and no root is
# needed; it checks the Sources index against the archive's signed Release file and the
# downloaded files against that index. Only the three XML files are kept.
# Run as root (sudo scripts/install-deps.sh), it runs as the owner of the tree, whose
# files these are, and gives back to that owner a cache an earlier root run left root's.
# Usage: scripts/fetch-wlr-protocols.sh [CACHE_DIR]   (default: build/cache/wlr-protocols)
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."

cache=${1:-build/cache/wlr-protocols}
wanted=(wlr-layer-shell-unstable-v1.xml wlr-virtual-pointer-unstable-v1.xml virtual-keyboard-unstable-v1.xml)

have_all() {
  for f in "${wanted[@]}"; do [[ -s $cache/$f ]] || return 1; done
}
owner=$(stat -c %u .)
group=$(stat -c %g .)
as_root_for_owner() { [[ $(id -u) -eq 0 && $owner -ne 0 ]]; }
if as_root_for_owner; then
  # Earlier fetches run as root left the build's folder and cache root's, which stops the
  # owner's build: they are given back (never through a link, which may lead out of the
  # tree).
  if [[ -d build && ! -L build ]]; then
    chown -h --from=0 "$owner:$group" build
    [[ ! -d build/cache || -L build/cache ]] || chown -h -R -P --from=0 "$owner:$group" build/cache
  fi
fi
if have_all; then exit 0; fi

if as_root_for_owner; then
  groups=--clear-groups
  getent passwd "$owner" >/dev/null && groups=--init-groups
  exec setpriv --reuid="$owner" --regid="$group" "$groups" -- "$self" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The one line a machine gets whose apt reaches no wlroots source package (with the first
# errors apt gave) or whose wlroots lacks one of the files.
give_up() { # WHAT_FAILED
  echo "fetch-wlr-protocols: $1: give apt a deb entry" \
    "of a Debian or Ubuntu archive, or put ${wanted[*]} from wlroots' protocol folder into" \
    "$(realpath -m "$cache")" >&2
  exit 1
}
first_line() { # PATTERN LOG: its first line matching PATTERN, without apt's "E: ", on one line
  { grep -h -m 1 -E "$1" "$2" || true; } | sed -E 's/^[EW]: //; s/[[:space:]]+/ /g'
}
command -v apt-get >/dev/null || give_up "no apt-get on this machine"

# Writes into PARTS the deb-src twin of every deb entry in apt's sources, one file per
# file of the machine's, each entry's options (Signed-By above all) kept as they are.
write_deb_src_sources() { # PARTS
  local parts=$1 sourcelist sourceparts file
  eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
  for file in "$sourcelist" "$sourceparts"/*.list; do
    [[ -f $file ]] || continue
    awk '$1 == "deb" || $1 == "deb-src" { $1 = "deb-src"; if (!seen[$0]++) print }' \
      "$file" >"$parts/one-line-$(basename "$file" .list).list"
  done
  for file in "$sourceparts"/*.sources; do
    [[ -f $file ]] || continue
    awk 'tolower($0) ~ /^types:/ { print "Types: deb-src"; next } { print }' "$file" >"$parts/$(basename "$file")"
  done
}

# apt's own state, lists and cache for this fetch only; readable by the user apt fetches
# as when run as root (_apt).
chmod 755 "$work"
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/download" "$work/source"
: >"$work/status"
[[ $(id -u) -ne 0 ]] || chown _apt "$work/download" 2>/dev/null || true
write_deb_src_sources "$work/parts"
apt=(apt-get -q -o "Dir::State=$work/state" -o "Dir::State::Lists=$work/lists"
     -o "Dir::State::status=$work/status" -o "Dir::Cache=$work/cache"
     -o "Dir::Etc::SourceList=$work/parts/none.list" -o "Dir::Etc::SourceParts=$work/parts")
# An index that failed (a deb-src that an archive does not carry) leaves the others usable.
"${apt[@]}" update >"$work/update.log" 2>&1 || true

# The version this machine's libwlroots (and so its sway) is built from, when one is
# installed and apt offers it; else the version apt offers.
installed=$({ dpkg-query -W -f='${db:Status-Status} ${source:Package} ${source:Version}\n' 'libwlroots*' 2>/dev/null || true; } |
  awk '$1 == "installed" && $2 == "wlroots" { print $3; exit }')
request=wlroots
if [[ -n $installed ]]; then
  offered=$({ apt-cache "${apt[@]:2}" showsrc --only-source wlroots 2>/dev/null || true; } | sed -n 's/^Version: //p')
  if grep -qxF -- "$installed" <<<"$offered"; then
    request=wlroots=$installed
  elif [[ -n $offered ]]; then
    echo "fetch-wlr-protocols: apt offers no wlroots $installed (the installed libwlroots' source); taking the version it offers" >&2
  fi
fi
if ! (cd "$work/download" && "${apt[@]}" source --download-only "$request") >"$work/source.log" 2>&1; then
  reason=$(first_line '^E: ' "$work/source.log")
  update_error=$(first_line '^(E: |W: Failed to fetch)' "$work/update.log")
  give_up "apt reaches no wlroots source package (${update_error:+apt-get update: $update_error; }${reason:-apt-get source failed})"
fi

# The upstream tarballs (not the packaging's, nor a signature) hold the protocol folder.
for tarball in "$work"/download/*.tar.*; do
  [[ $tarball == *.asc || $tarball == *.debian.tar.* ]] && continue
  tar -xf "$tarball" -C "$work/source" --wildcards --no-anchored "${wanted[@]/#/protocol/}" 2>/dev/null || true
done
found=()
for f in "${wanted[@]}"; do
  path=$(find "$work/source" -path "*/protocol/$f" -type f | head -n 1)
  [[ -n $path ]] || give_up "the wlroots source package apt fetched has no protocol/$f"
  found+=("$path")
done
mkdir -p "$cache"
install -m 644 "${found[@]}" "$cache/"
dsc=("$work"/download/wlroots_*.dsc)
echo "wlroots $(sed -n 's/^Version: //p' "${dsc[0]}") protocols in $cache"

#!/usr/bin/env bash
# scripts: fetches the wlroots protocol definitions the Wayland view and its tests are
# generated from (layer-shell; virtual-pointer and virtual-keyboard for the tests), which
# no Debian binary package ships: Debian's own wlroots source package, checked against
# the pinned checksum of its .dsc and the .dsc's checksum of the tarball, unpacked into
# the build's cache. Only those XML files are kept; nothing of it enters the repository.
# Usage: scripts/fetch-wlr-protocols.sh [CACHE_DIR]   (default: build/cache/wlr-protocols)
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${1:-build/cache/wlr-protocols}
version=0.15.1
revision=6
# The .dsc of bookworm's wlroots 0.15.1-6 (the version libwlroots10 and sway 1.7 are built from).
dsc_sha256=0bf77f11a3bb46a70a926eee782089b8f5201fb22320ea726d864aad8fbc2880
pool=${DEBIAN_POOL:-http://deb.debian.org/debian/pool/main/w/wlroots}
wanted=(wlr-layer-shell-unstable-v1.xml wlr-virtual-pointer-unstable-v1.xml virtual-keyboard-unstable-v1.xml)

have_all() {
  for f in "${wanted[@]}"; do [[ -s $cache/$f ]] || return 1; done
}
if have_all; then exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dsc=wlroots_${version}-${revision}.dsc
tarball=wlroots_${version}.orig.tar.xz
curl -fsSL --retry 3 -o "$work/$dsc" "$pool/$dsc"
echo "$dsc_sha256  $work/$dsc" | sha256sum -c --quiet -
# The tarball's SHA-256 as the (now trusted) .dsc lists it.
tar_sha256=$(awk -v f="$tarball" '/^Checksums-Sha256:/{on=1; next} /^[^ ]/{on=0} on && $3 == f {print $1}' "$work/$dsc")
[[ -n $tar_sha256 ]] || { echo "fetch-wlr-protocols: $dsc lists no $tarball" >&2; exit 1; }
curl -fsSL --retry 3 -o "$work/$tarball" "$pool/$tarball"
echo "$tar_sha256  $work/$tarball" | sha256sum -c --quiet -

mkdir -p "$cache"
tar -xJf "$work/$tarball" -C "$work" "${wanted[@]/#/wlroots-$version/protocol/}"
for f in "${wanted[@]}"; do install -m 644 "$work/wlroots-$version/protocol/$f" "$cache/$f"; done
echo "wlroots $version protocols in $cache"

#!/usr/bin/env bash
# scripts: builds the Debian package of Vantlow, build/package/vantlow_VERSION-REV_ARCH.deb,
# the way Debian's own tools make one: the "package" preset built with Debian's hardening
# flags, installed by its install rules into a staging tree, stripped as dh_strip strips,
# its dependencies computed by dpkg-shlibdeps and its control file written by
# dpkg-gencontrol from packaging/debian, then packed by dpkg-deb.
#
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
umask 022

scripts/install-deps.sh package

build=build/deb
stage=$root/$build/stage
out=build/package

# Everything the package holds carries the time of its changelog entry, and the man
# pages that date, rather than the time of the build.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

# Debian's flags for a package: optimisation, stack protection, fortified C library
# calls, relocations read-only and bound at start, position-independent executables.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset package \
  -D "CMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -D "CMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -D "CMAKE_EXE_LINKER_FLAGS=$ldflags" -D "CMAKE_MODULE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build --preset package -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"

rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null
# What dh_strip removes beyond the symbols: the compilers' notes; and from a shared
# object, the symbols nothing links against.
programs=("$stage"/usr/bin/*)
modules=("$stage"/usr/lib/vantlow/*.so)
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${modules[@]}"

# dpkg-shlibdeps and dpkg-gencontrol work in a folder with debian/control and changelog.
work=$root/$build/debian-work
rm -rf "$work"
mkdir -p "$work/debian"
cp packaging/debian/control packaging/debian/changelog "$work/debian/"
mkdir -p "$stage/DEBIAN"
(
  cd "$work"
  # The module's calls into the host resolve against the executable that loads it, not a
  # library: only those warnings are left out.
  dpkg-shlibdeps --warnings=2 -Tdebian/substvars "${programs[@]}" "${modules[@]}"
  dpkg-gencontrol -pvantlow -Tdebian/substvars -fdebian/files -P"$stage"
)
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control"

rm -rf "$out"
mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
ls "$out"/*.deb

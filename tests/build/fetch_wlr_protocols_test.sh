#!/usr/bin/env bash
# tests/build: scripts/fetch-wlr-protocols.sh against a signed archive of the test's own
# (file: URIs, a key made here), with apt's sources and the installed packages of fixture
# files (APT_CONFIG, DPKG_ADMINDIR): the deb-src twins of deb822 and one-line entries,
# the version the installed libwlroots is built from, the archive's signature and the
# tarball's checksum enforced, the one line when apt reaches no source package, and the
# files written as the tree's owner when run as root.
#
#   fetch_wlr_protocols_test.sh SCRIPT
set -u
umask 022
script=$(realpath "$1")
wanted=(wlr-layer-shell-unstable-v1.xml wlr-virtual-pointer-unstable-v1.xml virtual-keyboard-unstable-v1.xml)
for tool in gpg dpkg-scansources apt-get; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
work=$(mktemp -d)
# apt, run as root, reads the archive as its own user (_apt); case 'as root' runs as nobody.
chmod 755 "$work"
export GNUPGHOME=$work/gnupg
cleanup() {
  gpgconf --kill all 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
step=setup
fail() {
  echo "FAIL ($step): $*" >&2
  for f in "$work"/case/out "$work"/case/err; do [[ -s $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# A wlroots source package: upstream tarball with a protocol folder whose files name
# their version, the packaging's tarball, and the .dsc listing both.
make_source() { # POOL VERSION REVISION
  local pool=$1 version=$2 revision=$3 tmp=$work/make f
  rm -rf "$tmp" && mkdir -p "$tmp/wlroots-$version/protocol" "$tmp/debian"
  for f in "${wanted[@]}"; do
    echo "<protocol name=\"${f%.xml}\"><!-- wlroots $version --></protocol>" >"$tmp/wlroots-$version/protocol/$f"
  done
  echo "wlroots $version" >"$tmp/wlroots-$version/README.md"
  echo "wlroots ($version-$revision) unstable; urgency=medium" >"$tmp/debian/changelog"
  tar -cJf "$pool/wlroots_$version.orig.tar.xz" -C "$tmp" "wlroots-$version"
  tar -cJf "$pool/wlroots_$version-$revision.debian.tar.xz" -C "$tmp" debian
  local files=("wlroots_$version.orig.tar.xz" "wlroots_$version-$revision.debian.tar.xz")
  {
    printf 'Format: 3.0 (quilt)\nSource: wlroots\nBinary: libwlroots-dev\nArchitecture: any\n'
    printf 'Version: %s-%s\nMaintainer: Fixture <fixture@example.invalid>\n' "$version" "$revision"
    printf 'Package-List:\n libwlroots-dev deb libdevel optional arch=any\nChecksums-Sha256:\n'
    for f in "${files[@]}"; do echo " $(sha256sum <"$pool/$f" | cut -d' ' -f1) $(stat -c %s "$pool/$f") $f"; done
    printf 'Files:\n'
    for f in "${files[@]}"; do echo " $(md5sum <"$pool/$f" | cut -d' ' -f1) $(stat -c %s "$pool/$f") $f"; done
  } >"$pool/wlroots_$version-$revision.dsc"
}

# The archive: wlroots 0.15.1-6 and 0.99.0-1, its Sources index listed by a Release file
# signed with a key made here.
mkdir -m 700 "$GNUPGHOME"
gpg --batch -q --pinentry-mode loopback --passphrase '' --quick-gen-key 'Fixture archive' ed25519 sign never 2>/dev/null ||
  fail "gpg makes no key"
key=$work/archive-key.gpg
gpg --batch -q --export >"$key"
archive=$work/archive
pool=$archive/pool/main/w/wlroots
index=$archive/dists/fixture/main/source
mkdir -p "$pool" "$index"
make_source "$pool" 0.15.1 6
make_source "$pool" 0.99.0 1
(cd "$archive" && dpkg-scansources pool /dev/null >"$index/Sources" 2>/dev/null) || fail "dpkg-scansources failed"
{
  printf 'Origin: Fixture\nSuite: fixture\nCodename: fixture\nDate: %s\n' "$(date -u -R)"
  printf 'Components: main\nArchitectures: amd64\nSHA256:\n'
  echo " $(sha256sum <"$index/Sources" | cut -d' ' -f1) $(stat -c %s "$index/Sources") main/source/Sources"
} >"$archive/dists/fixture/Release"
gpg --batch -q --pinentry-mode loopback --passphrase '' --clearsign \
  -o "$archive/dists/fixture/InRelease" "$archive/dists/fixture/Release" || fail "gpg signs nothing"
# The same archive with its 0.15.1 upstream tarball swapped for another after indexing.
tampered=$work/tampered
cp -a "$archive" "$tampered"
(cd "$work/make" && tar -cJf "$tampered/pool/main/w/wlroots/wlroots_0.15.1.orig.tar.xz" "wlroots-0.99.0")

# The machine's apt sources, as each case has them.
deb822() { # ARCHIVE [SIGNED_BY]: a deb entry, and another whose archive carries no deb-src
  printf 'Types: deb\n# the fixture archive\nURIs: file:%s\nSuites: fixture\nComponents: main\n' "$1"
  [[ -z ${2:-} ]] || printf 'Signed-By: %s\n' "$2"
  printf '\nTypes: deb\nURIs: file:%s/none\nSuites: fixture\nComponents: main\n' "$work"
  [[ -z ${2:-} ]] || printf 'Signed-By: %s\n' "$2"
}
one_line() { # ARCHIVE SIGNED_BY: a commented line, a deb line
  printf '# deb file:%s/none fixture main\n' "$work"
  printf 'deb [ signed-by=%s ] file:%s fixture main\n' "$2" "$1"
}
# dpkg's record of an installed libwlroots built from wlroots VERSION (none when empty).
installed() { # VERSION
  [[ -z $1 ]] || printf 'Package: libwlroots10\nStatus: install ok installed\nArchitecture: amd64\nSource: wlroots\nVersion: %s\n\n' "$1"
}

# Runs the script in a tree of its own with the case's sources and installed packages;
# its status in $status, its output in case/out and case/err.
run_case() { # SOURCES_FUNCTION ARGS... (the sources in one-line form when it is one_line)
  local c=$work/case
  rm -rf "$c" && mkdir -p "$c/tree/scripts" "$c/etc/sources.list.d" "$c/dpkg/info"
  cp "$script" "$c/tree/scripts/"
  if [[ $1 == one_line ]]; then
    "$@" >"$c/etc/sources.list"
  else
    "$@" >"$c/etc/sources.list.d/fixture.sources"
  fi
  installed "$wlroots_installed" >"$c/dpkg/status"
  printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\n' "$c/etc/sources.list" "$c/etc/sources.list.d" >"$c/apt.conf"
  [[ $(id -u) -ne 0 ]] || chown -R "$tree_owner" "$c/tree"
  status=0
  APT_CONFIG=$c/apt.conf DPKG_ADMINDIR=$c/dpkg "$c/tree/scripts/fetch-wlr-protocols.sh" >"$c/out" 2>"$c/err" || status=$?
  cache=$c/tree/build/cache/wlr-protocols
}
expect_fetched() { # VERSION: the three files, of that version
  [[ $status -eq 0 ]] || fail "status $status"
  local f
  for f in "${wanted[@]}"; do
    grep -q "<!-- wlroots $1 -->" "$cache/$f" 2>/dev/null || fail "$f is not wlroots $1's"
  done
}
expect_quiet() {
  [[ ! -s $work/case/err ]] || fail "says something on standard error"
}
expect_given_up() { # WORDS: one line on standard error, naming WORDS, the files and the cache
  [[ $status -eq 1 ]] || fail "status $status, not 1"
  [[ $(wc -l <"$work/case/err") -eq 1 ]] || fail "not one line on standard error"
  local phrase
  for phrase in "$1" "${wanted[@]}" "into $work/case/tree/build/cache/wlr-protocols"; do
    grep -qF -- "$phrase" "$work/case/err" || fail "the line does not say '$phrase'"
  done
  [[ -z $(find "$work/case/tree/build" -name '*.xml' 2>/dev/null) ]] || fail "left XML files in the cache"
}
check() { # NAME FUNCTION
  step=$1
  wlroots_installed=""
  tree_owner=root
  "$2"
  echo "ok: $1"
}

deb822_installed_version() {
  wlroots_installed=0.15.1-6
  run_case deb822 "$archive" "$key"
  expect_fetched 0.15.1
  expect_quiet
  grep -q '^wlroots 0.15.1-6 protocols in build/cache/wlr-protocols$' "$work/case/out" || fail "does not say what it put where"
}
one_line_newest() {
  run_case one_line "$archive" "$key"
  expect_fetched 0.99.0
  expect_quiet
}
installed_version_gone() {
  wlroots_installed=0.15.0-1
  run_case deb822 "$archive" "$key"
  expect_fetched 0.99.0
  if ! { [[ $(wc -l <"$work/case/err") -eq 1 ]] && grep -q 'no wlroots 0.15.0-1' "$work/case/err"; }; then
    fail "does not say once that it took another version"
  fi
}
unsigned_archive_refused() {
  run_case deb822 "$archive"
  expect_given_up "apt reaches no wlroots source package"
}
tampered_tarball_refused() {
  wlroots_installed=0.15.1-6
  run_case deb822 "$tampered" "$key"
  expect_given_up "apt reaches no wlroots source package"
  grep -qi 'hash' "$work/case/err" || fail "does not give apt's reason"
}
no_deb_entry() {
  run_case true
  expect_given_up "apt reaches no wlroots source package"
}
as_root_writes_as_owner() {
  tree_owner=nobody
  run_case deb822 "$archive" "$key"
  expect_fetched 0.99.0
  expect_only_owners
}
root_owned_cache_given_back() {
  tree_owner=nobody
  run_case true
  expect_given_up "apt reaches no wlroots source package"
  local f
  mkdir -p "$cache" && for f in "${wanted[@]}"; do echo "<protocol/>" >"$cache/$f"; done
  "$work/case/tree/scripts/fetch-wlr-protocols.sh" || fail "status $?"
  expect_only_owners
  # A build folder that links out of the tree, to a cache that must stay root's.
  mv "$work/case/tree/build" "$work/outside" && chown -R root: "$work/outside"
  ln -s "$work/outside" "$work/case/tree/build"
  "$work/case/tree/scripts/fetch-wlr-protocols.sh" || fail "status $?"
  [[ -z $(find "$work/outside" ! -user root) ]] || fail "followed a link out of the tree"
}
expect_only_owners() {
  local foreign
  foreign=$(find "$work/case/tree" ! -user nobody)
  [[ -z $foreign ]] || fail "files not the tree owner's: $foreign"
}

check "deb822 sources, the installed libwlroots' version" deb822_installed_version
check "one-line sources, the newest version" one_line_newest
check "the installed version gone from the archive: the newest, said once" installed_version_gone
check "an archive without its key: refused" unsigned_archive_refused
check "a tarball not matching the index: refused" tampered_tarball_refused
check "no deb entry: one line" no_deb_entry
if [[ $(id -u) -eq 0 ]]; then
  check "run as root: the files are the tree owner's" as_root_writes_as_owner
  check "run as root: a root-owned cache given back to the tree's owner" root_owned_cache_given_back
else
  echo "skip: run as root (not root)"
fi

#!/usr/bin/env bash
# package: the README's build and install of the package as an unprivileged user meets
# them: a copy of the tree owned by the user (nobody, with a scratch HOME), its root step
# `sudo scripts/install-deps.sh package` run as root in the copy with sudo's variables
# naming the user, `scripts/package.sh` run as the user, and `sudo apt install` of the
# .deb simulated. No root step may leave a file in the copy that is not the user's. The
# .deb made is copied into OUT_DIR for tests/package/package_test.sh.
#
#   build_as_user.sh OUT_DIR   (as root)
set -euo pipefail
out=$(realpath -m "$1")
cd "$(dirname "$0")/../.."
[[ $(id -u) -eq 0 ]] || { echo "SKIP: the root step and becoming another user need root"; exit 77; }

user=nobody
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
home=$work/home
copy=$home/vantlow
mkdir -p "$copy"
fail() {
  echo "FAIL ($step): $*" >&2
  exit 1
}

# The tree as a checkout of it has it: tracked and new files, nothing ignored (build/).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar -c --null -T - | tar -x -C "$copy"
else
  tar -c --exclude=./build --exclude=./.git . | tar -x -C "$copy"
fi
chown -R "$user:" "$home"

as_user() { (cd "$copy" && runuser -u "$user" -- env HOME="$home" "$@"); }
as_root_by_sudo() {
  (cd "$copy" && env SUDO_USER="$user" SUDO_UID="$(id -u "$user")" SUDO_GID="$(id -g "$user")" "$@")
}
only_users_files() {
  local foreign
  foreign=$(find "$copy" ! -user "$user" -printf '%u %p\n' | head -n 5)
  [[ -z $foreign ]] || fail "files in the tree that are not $user's: $foreign"
}

step="sudo scripts/install-deps.sh package"
echo "== $step"
as_root_by_sudo scripts/install-deps.sh package || fail "status $?"
only_users_files

step="scripts/package.sh (as $user)"
echo "== $step"
as_user scripts/package.sh || fail "status $?"
debs=("$copy"/build/package/vantlow_*.deb)
[[ -f ${debs[0]} ]] || fail "no build/package/vantlow_*.deb"

step="sudo apt install ./build/package/vantlow_*.deb (simulated)"
echo "== $step"
as_root_by_sudo apt-get install --simulate --no-install-recommends "./build/package/$(basename "${debs[0]}")" >"$work/apt.out" 2>&1 ||
  fail "$(tail -n 3 "$work/apt.out")"
only_users_files

mkdir -p "$out"
rm -f "$out"/vantlow_*.deb
cp "${debs[0]}" "$out/"
echo "ok: built by $user as the README says: $out/$(basename "${debs[0]}")"

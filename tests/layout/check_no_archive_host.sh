#!/usr/bin/env bash
# tests/layout: no file of the tree names a package archive: a Debian or Ubuntu archive or
# mirror host, or an address inside an archive's pool or dists. What the build needs from
# outside comes through the machine's own apt sources.
#
#   check_no_archive_host.sh [TREE]   (the tracked files when TREE is a git checkout)
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"

# Written with [.] so that this file does not name what it looks for.
hosts='(deb|ftp|ftp[0-9]*[.][a-z]{2}|security|snapshot|httpredir|cdn-fastly[.]deb|incoming|archive|[a-z]{2}[.]archive|ports|old-releases|[a-z]{2}[.]ports)[.](debian[.]org|debian[.]net|ubuntu[.]com)'
paths='[a-z]+://[^[:space:]"<>]*/(pool/(main|contrib|non-free)|dists/[a-z-]+/(main|contrib|non-free|universe|multiverse|restricted)|debian/dists|ubuntu/dists)'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard; }
else
  list() { find . -path ./build -prune -o -path ./.git -prune -o -type f -print0; }
fi
found=$(list | xargs -0 -r grep -I -n -i -E -- "$hosts|$paths" 2>/dev/null || true)
if [[ -n $found ]]; then
  echo "files naming a package archive (the build takes what it needs through apt):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no file names a package archive"

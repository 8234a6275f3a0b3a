#!/usr/bin/env bash
# scripts: builds everything and runs every check: unit and end-to-end tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the C++03 build of the program against
# the real Windows headers, the Debian package built by an unprivileged user as the README
# says, checked and run unpacked, and a bounded fuzzing run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test

jobs=$(nproc 2>/dev/null || echo 2)

echo "== program as C++03 against the Windows headers (mingw-w64)"
scripts/check-win32.sh

echo "== build and tests (ASan + UBSan)"
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest_log=build/test/ctest.log
ctest --preset test -j "$jobs" 2>&1 | tee "$ctest_log"
total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$ctest_log" | tail -n 1)
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$ctest_log" | tail -n 1)

echo "== the program linked for Windows, run under Wine against vantlow-emu"
scripts/build-windows.sh --tests
wine_status=0
timeout -k 10 900 tests/wine/run_scenarios.sh build/test/vantlow-emu \
  build/test/tests/wine/compare_snapshot || wine_status=$?
timeout -k 10 600 tests/wine/run_tray.sh build/test/vantlow-emu \
  build/test/tests/wine/compare_snapshot || wine_status=$?

echo "== the Debian package: built as the README says, checked with lintian, unpacked and run"
package_status=0
if [[ $(id -u) -eq 0 ]]; then
  # By an unprivileged user, in a copy of the tree of that user's, with only the root
  # steps as root.
  tests/package/build_as_user.sh build/package || package_status=$?
else
  scripts/package.sh || package_status=$?
fi
if [[ $package_status -eq 0 ]]; then
  timeout -k 10 600 tests/package/package_test.sh build/package/vantlow_*.deb build/test/tests/e2e/png_probe || package_status=$?
fi

echo "== fuzzing the settings reader, the script parser, the live machine's parsers, ModemManager's messages, the terminal's input, the session and the text codec (bounded)"
# FUZZ_SECONDS is the whole fuzzing time (70 s by default), shared by weight: the settings
# reader and the script parser, whose runs are slow, 4 shares each (18 s), the others 1 (4 s).
fuzz_targets="settings_reader:4 script_parser:4 proc_idle:1 rtnetlink_parsers:1 nl80211_answers:1 modem_answers:1 terminal_input:1 session_messages:1 utf_codec:1"
fuzz_shares=0
for entry in $fuzz_targets; do fuzz_shares=$((fuzz_shares + ${entry##*:})); done
cmake --preset fuzz >/dev/null
# shellcheck disable=SC2046  # one word per target
cmake --build --preset fuzz -j "$jobs" --target $(for entry in $fuzz_targets; do echo "${entry%%:*}_fuzz"; done)
for entry in $fuzz_targets; do
  target=${entry%%:*}
  seconds=$(( ${FUZZ_SECONDS:-70} * ${entry##*:} / fuzz_shares ))
  [[ $seconds -ge 1 ]] || seconds=1
  corpus=build/fuzz/corpus/$target
  seeds=fuzz/corpus/${target%%_*}
  mkdir -p "$corpus"
  # libFuzzer writes new inputs into the first folder only; the seeds stay untouched.
  echo "$target: ${seconds} s"
  build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 \
    "$corpus" "$seeds" 2>&1 | tail -n 1
done
echo "fuzzing: no crash"

echo "tests: $((total - failed)) passed, $failed failed"
status=0
if [[ $wine_status -ne 0 ]]; then
  echo "wine: the program under Wine and vantlow-emu disagree (status $wine_status)" >&2
  status=1
fi
if [[ $package_status -ne 0 ]]; then
  echo "package: the Debian package failed its checks (status $package_status)" >&2
  status=1
fi
exit $status

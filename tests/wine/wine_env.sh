# wine: sourced by the Wine checks. Starts a private Xvfb and a fresh Wine prefix in a
# temporary folder, runs Windows programs there with time-outs, and ends only what it
# started: the prefix's wineserver (wineserver -k) and its own Xvfb, by process id.
#
#   wine_env_start WIDTH HEIGHT     sets WINE_ENV_DIR, DISPLAY, WINEPREFIX
#   wine_run SECONDS PROGRAM ARGS   runs a Windows program, ended after SECONDS
#   wine_env_stop                   ends everything and removes the folder

wine_env_log() { echo "wine-env: $*" >&2; }

# The 64-bit loader: Debian's wine64 package names it wine64 (or only installs it under
# /usr/lib/wine); the wine wrapper alone insists on a 32-bit part as well.
wine_env_loader() {
  local candidate
  for candidate in "${WINE_LOADER:-}" "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64 \
      "$(command -v wine 2>/dev/null)"; do
    [[ -n $candidate && -x $candidate ]] && { echo "$candidate"; return 0; }
  done
  return 1
}

wine_env_server() {
  local candidate
  for candidate in "$(command -v wineserver 2>/dev/null)" /usr/lib/wine/wineserver64 \
      /usr/lib/wine/wineserver; do
    [[ -n $candidate && -x $candidate ]] && { echo "$candidate"; return 0; }
  done
  return 1
}

wine_env_start() {
  local width=$1 height=$2
  WINE_ENV_LOADER=$(wine_env_loader) || { wine_env_log "no wine64 loader found"; return 1; }
  WINE_ENV_SERVER=$(wine_env_server) || { wine_env_log "no wineserver found"; return 1; }
  WINE_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vantlow-wine.XXXXXX")
  export WINEPREFIX=$WINE_ENV_DIR/prefix WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINESERVER=$WINE_ENV_SERVER
  # A display of our own: the lowest free number from 90 on.
  local display=90
  while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp \
    >"$WINE_ENV_DIR/xvfb.log" 2>&1 &
  WINE_ENV_XVFB=$!
  export DISPLAY=":$display"
  local waited=0
  until xdpyinfo >/dev/null 2>&1; do
    sleep 0.1
    waited=$((waited + 1))
    if ((waited > 100)) || ! kill -0 "$WINE_ENV_XVFB" 2>/dev/null; then
      wine_env_log "Xvfb did not start"; return 1
    fi
  done
  # The first start builds the prefix; it is bounded like every other call.
  if ! timeout -k 5 180 "$WINE_ENV_LOADER" wineboot --init >"$WINE_ENV_DIR/wineboot.log" 2>&1; then
    wine_env_log "creating the Wine prefix failed or took too long"; return 1
  fi
  timeout -k 5 60 "$WINE_ENV_SERVER" -w || true
  # Windows without a window manager: message boxes and meters need none.
  timeout -k 5 60 "$WINE_ENV_LOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed \
    /t REG_SZ /d N /f >/dev/null 2>&1 || { wine_env_log "reg add failed"; return 1; }
  timeout -k 5 60 "$WINE_ENV_SERVER" -w || true
}

wine_run() {
  local seconds=$1
  shift
  timeout -k 5 "$seconds" "$WINE_ENV_LOADER" "$@"
}

wine_env_stop() {
  if [[ -n ${WINEPREFIX:-} && -n ${WINE_ENV_SERVER:-} ]]; then
    timeout -k 2 20 "$WINE_ENV_SERVER" -k >/dev/null 2>&1 || true
  fi
  if [[ -n ${WINE_ENV_XVFB:-} ]]; then
    kill "$WINE_ENV_XVFB" 2>/dev/null || true
    wait "$WINE_ENV_XVFB" 2>/dev/null || true
    WINE_ENV_XVFB=
  fi
  [[ -n ${WINE_ENV_DIR:-} && -d $WINE_ENV_DIR ]] && rm -rf "$WINE_ENV_DIR"
  WINE_ENV_DIR=
}

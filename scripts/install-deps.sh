#!/usr/bin/env bash
# scripts: installs the Debian packages the build needs (as root), skipping what is there.
# Usage: scripts/install-deps.sh run|test|bench|package
set -euo pipefail

profile=${1:-test}
packages=(cmake ninja-build g++ pkg-config libpng-dev
          libx11-dev libxext-dev libxrandr-dev libxft-dev libfontconfig-dev fonts-dejavu-core)
# The live device's client of ModemManager on the system bus: sd-bus (libsystemd).
packages+=(libsystemd-dev)
# The Wayland view: libwayland-client, xkbcommon for keys, FreeType for the boxes' text,
# and wayland-scanner with the xdg-shell, xdg-output and xdg-decoration definitions (the
# layer-shell one comes from the wlroots source package that apt fetches below; xz
# unpacks it).
packages+=(libwayland-dev libxkbcommon-dev libfreetype-dev wayland-protocols xz-utils)
if [[ $profile == package || $profile == test ]]; then
  # scripts/package.sh: the man pages (scdoc); Debian's build flags, dpkg-shlibdeps and
  # dpkg-gencontrol (dpkg-dev).
  packages+=(scdoc dpkg-dev)
fi
if [[ $profile == test ]]; then
  # The package's checks: lintian, the desktop entry's validator, man pages rendered.
  packages+=(lintian desktop-file-utils man-db groff-base)
  # The signed archive of the wlroots fetch's test.
  packages+=(gpg)
  packages+=(clang libclang-rt-14-dev libgtest-dev libbenchmark-dev g++-mingw-w64-x86-64-posix
            libnl-3-dev libnl-genl-3-dev libnl-route-3-dev tmux)
  # The ModemManager stand-in on a private bus (python-dbusmock under Debian's python3,
  # dbus-daemon), and the network namespace of the end-to-end run with a PPP-typed link.
  packages+=(python3-dbusmock dbus-daemon iproute2)
  # The program for Windows run under Wine on a private X server, clicked with xdotool.
  packages+=(wine64)
  # The X11 view's tests and measurements: X servers, a window manager, input, readback.
  packages+=(xvfb xserver-xephyr openbox xdotool x11-utils x11-apps x11-xserver-utils xosview imagemagick)
  # The Wayland view's tests: headless sway (with swaymsg), grim for readback, wtype for
  # keys, and waybar as a panel that reserves room at the top.
  packages+=(sway grim wtype waybar)
  # The tray's tests: gdbus on the private session buses and dbus-monitor (dbus-bin), and
  # XFCE's panel with its status tray and notification server (xfconf comes with them).
  packages+=(libglib2.0-bin dbus-bin xfce4-panel xfce4-notifyd)
  # The tray's items read back from the session bus (their pixmaps) under python3.
  packages+=(python3-dbus)
  # The tray in GNOME's top bar: a headless GNOME Shell with the AppIndicator extension; its
  # dependencies bring what it runs on (Mesa's software EGL, dconf, gsettings and gdbus),
  # and the test reads the shell's screenshots with python3-gi's Gio and GdkPixbuf.
  packages+=(gnome-shell gnome-shell-extension-appindicator python3-gi gir1.2-gdkpixbuf-2.0)
fi
if [[ $profile == bench ]]; then
  # bench/overhead.sh: xload on an X server of its own, the terminal view under tmux, the
  # X11 view beside xload and xosview.
  packages+=(libbenchmark-dev xvfb x11-apps tmux xosview)
  # The Wayland view beside them, under headless sway; the tray view in waybar's tray
  # against waybar's own modules, each bar on a session bus of its own (dbus-daemon),
  # whose items gdbus counts.
  packages+=(sway waybar dbus-daemon libglib2.0-bin)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The layer-shell, virtual-pointer and virtual-keyboard definitions, into the build's
# cache: run as root, it writes them as the tree's owner.
"$(dirname "$0")/fetch-wlr-protocols.sh"

# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the Wayland tests: a headless weston (pixman) of the test's own, on a socket of its
# own in a runtime folder of its own under a work folder, gone with the test. Exits 77 (skipped)
# where weston or Qt's Wayland plugin is missing or weston does not start.
#   [weston_ini=TEXT] source headless_weston.sh NAME [WESTON_ARGUMENT...]
# leaves work, socket and weston_pid set, and XDG_RUNTIME_DIR exported; weston_ini, if set, is
# weston's configuration.
plugin_dir=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
command -v weston >/dev/null || { echo "skipped: needs weston"; exit 77; }
[ -e "$plugin_dir/platforms/libqwayland-generic.so" ] || { echo "skipped: needs qt6-wayland"; exit 77; }
work="$(mktemp -d)"
weston_pid=
trap '[ -z "$weston_pid" ] || kill "$weston_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="skitter-$1-$$"
shift
if [ -n "${weston_ini:-}" ]; then
  printf '%s\n' "$weston_ini" >"$work/weston.ini"
  set -- --config="$work/weston.ini" "$@"
fi
weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 "$@" \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  echo "skipped: weston did not start"
  cat "$work/weston.log"
  exit 77
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs field_puts_test under an X server of its own, with MIT-SHM (the window's own puts) or
# without it (a remote display's case: Qt paints the field).
#   field_puts_test.sh shm|noshm TEST_BINARY
set -euo pipefail
mode="$1"
binary="$2"
command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 1; }
work="$(mktemp -d)"
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
extra=()
expect=1
if [ "$mode" = noshm ]; then
  extra=(-extension MIT-SHM)
  expect=0
fi
exec 4>"$work/display"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset "${extra[@]}" 2>"$work/xvfb.log" &
xvfb=$!
exec 4>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; exit 1; }
DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb SKITTER_EXPECT_PUTS="$expect" "$binary"

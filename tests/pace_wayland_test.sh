#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pace probe on a headless weston of its own, in every state it can end in: each run must
# end with status 0 and print its whole table; then the game itself, ended by SIGTERM on its
# title screen, must end with status 0. Exits 77 (skipped) where weston or Qt's
# Wayland plugin is missing or weston does not start.
#   pace_wayland_test.sh PACE_BINARY GAME_BINARY
set -uo pipefail
pace="$1"
game="$2"
# shellcheck source=tests/headless_weston.sh
source "$(dirname "${BASH_SOURCE[0]}")/headless_weston.sh" pace

failed=0
runs=(
  "--screen title"
  "--screen paused"
  "--screen over"
  "--screen play --balls 20"
  "--screen play --balls 320"
  "--screen play --balls 320 --cover"
)
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086
  env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    "$pace" $args --seconds 1 >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^| peak RSS | ' "$work/out" ||
    ! grep -q ' on wayland |' "$work/out"; then
    echo "FAIL: pace $args: status $status"
    cat "$work/out" "$work/err"
    failed=1
  fi
done

# The game on its title screen, ended once while it may still be starting and once after its
# first frames.
for wait in 0.3 1.5; do
  env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$game" 2>"$work/err" &
  pid=$!
  sleep "$wait"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: the game ended by SIGTERM after ${wait} s: status $status"
    cat "$work/err"
    failed=1
  fi
done
exit "$failed"

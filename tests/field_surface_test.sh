#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs field_surface_test on a headless weston of its own at output scale SCALE (and at Qt's
# QT_SCALE_FACTOR, if set); then the game itself there with --verbose: at a scale factor of 1
# it says nothing of its field, at 1.5 one line that the field goes through Qt's backing
# store, and ends by SIGTERM with status 0. Exits 77 (skipped) where weston or Qt's Wayland
# plugin is missing or weston does not start.
#   field_surface_test.sh SCALE TEST_BINARY GAME_BINARY
set -uo pipefail
scale="$1"
binary="$2"
game="$3"
# --debug for the screenshooter; an output the window fits on whole at Qt's scale factor 2 or at
# output scale 2; no animation of the shell's over a window that comes, goes or loses the focus.
weston_ini=$(printf '[shell]\nanimation=none\nclose-animation=none\nstartup-animation=none\nfocus-animation=none')
# shellcheck source=tests/headless_weston.sh
source "$(dirname "${BASH_SOURCE[0]}")/headless_weston.sh" field --debug \
  --scale="$scale" --width=2048 --height=1344
export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
unset DISPLAY

failed=0
# No hardware buffer integration, as the game sets for itself (app/software_buffers.cpp): the
# window paints into shared memory only.
QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none "$binary" || failed=1

line="skitterblaster: the field goes through Qt's backing store:"
for factor in 1 1.5; do
  QT_SCALE_FACTOR="$factor" "$game" --verbose 2>"$work/err" &
  pid=$!
  sleep 1.5
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  said=$(grep -c "^$line" "$work/err")
  expected=0
  [ "$factor" = 1.5 ] && expected=1
  if [ "$status" -ne 0 ] || [ "$said" -ne "$expected" ]; then
    echo "FAIL: the game at scale factor $factor with --verbose: status $status, said $said times"
    cat "$work/err"
    failed=1
  fi
done
exit "$failed"

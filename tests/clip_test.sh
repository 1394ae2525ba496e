#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Clips through the real program, with no display at all:
#   clip_test.sh files PROGRAM KEPT    a WebM, an MP4 and a GIF that ffprobe reads with the frames
#                        and the duration asked for, a WebP that webpmux reads with them, a PNG;
#                        the last line says what was made, and nothing hidden is left
#   clip_test.sh signals PROGRAM KEPT  SIGINT or SIGTERM mid-export: said, status 0, no file, not
#                        even the hidden one
#   clip_test.sh full PROGRAM KEPT     a disk that fills mid-export (a small tmpfs where the test
#                        may mount one): the reason, status 4, no file
#   clip_test.sh xvfb PROGRAM KEPT     the still at a time is the window's own screenshot at that
#                        time under an X server (Xvfb, xdotool, ImageMagick's import and compare)
set -uo pipefail

what=$1
program=$2
kept=$3
work=$(mktemp -d)
mounted=
export_pid=
pids=()
cleanup() {
    [[ -n $export_pid ]] && kill "$export_pid" 2>/dev/null
    kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    [[ -n $mounted ]] && umount "$mounted"
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/x_test_lib.sh"

# The program as it runs on a server: no display of any kind.
export_clip() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
        "$program" --replay "$kept" --export "$@"
}

files() {
    local out status
    for kind in webm:30 mp4:30 gif:25 webp:30; do
        local ext=${kind%%:*} fps=${kind##*:}
        out=$work/clip.$ext
        export_clip "$out" --from 1:00 --to 1:02 --scale 1 --fps "$fps" >"$work/$ext.out" 2>&1
        status=$?
        [[ $status == 0 ]] || fail "$ext: status $status: $(cat "$work/$ext.out")"
        grep -qE "^.*clip\.$ext: 0:02 at $fps frames/s, 9(69|70)x6(09|10), [0-9.]+ [KM]B$" \
            "$work/$ext.out" || fail "$ext: last line: $(tail -n 1 "$work/$ext.out")"
        if [[ $ext == webp ]]; then
            command -v webpmux >/dev/null || { echo "skipped: webpmux"; continue; }
            local info
            info=$(webpmux -info "$out") || fail "webp: webpmux cannot read it"
            grep -q "Canvas size: 969 x 609" <<<"$info" || fail "webp: $info"
            # libwebp folds a frame like the one before into its duration: the durations add up.
            local total
            total=$(awk '/^ *[0-9]+:/ {sum += $7} END {print sum}' <<<"$info")
            ((total >= 1983 && total <= 2000)) || fail "webp: frames last $total ms, not 2 s"
        else
            command -v ffprobe >/dev/null || { echo "skipped: ffprobe"; continue; }
            local probed
            probed=$(ffprobe -v error -count_frames -show_entries \
                stream=nb_read_frames:format=duration -of default=nw=1 "$out")
            grep -qx "nb_read_frames=$((2 * fps))" <<<"$probed" || fail "$ext: $probed"
            grep -qE "^duration=2\.0[0-1]" <<<"$probed" || fail "$ext: $probed"
        fi
        echo "ok $ext"
    done
    export_clip "$work/still.png" --at 1:01.5 --scale 2 >"$work/png.out" 2>&1 ||
        fail "png: $(cat "$work/png.out")"
    grep -qE "still\.png: 1:01\.500, 1938x1218, [0-9]+ KB$" "$work/png.out" ||
        fail "png: $(cat "$work/png.out")"
    [[ $(head -c 8 "$work/still.png" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a ]] ||
        fail "png: not a PNG"
    [[ -z $(find "$work" -name '.*') ]] || fail "hidden files left: $(find "$work" -name '.*')"
}

# Starts a long export into DIR in the background; waits for its hidden file.
start_long_export() {
    local dir=$1
    # A background job of a script starts with SIGINT ignored; a terminal's would not.
    env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$program" --replay "$kept" --export "$dir/long.webm" --scale 2 >"$dir.out" 2>&1 &
    export_pid=$!
    for _ in $(seq 300); do
        [[ -n $(find "$dir" -name '.long.webm.*' -size +0) ]] && return 0
        sleep 0.1
    done
    return 1
}

signals() {
    for signal in INT TERM; do
        local dir=$work/$signal
        mkdir "$dir"
        start_long_export "$dir" || fail "$signal: the export did not begin"
        kill -"$signal" "$export_pid"
        wait "$export_pid"
        local status=$?
        export_pid=
        [[ $status == 0 ]] || fail "$signal: status $status: $(cat "$dir.out")"
        grep -q "stopped by a signal; .*long.webm not made" "$dir.out" ||
            fail "$signal: $(cat "$dir.out")"
        [[ -z $(ls -A "$dir") ]] || fail "$signal: left $(ls -A "$dir")"
        echo "ok $signal"
    done
}

full() {
    mkdir "$work/tmpfs"
    if ! mount -t tmpfs -o size=256k tmpfs "$work/tmpfs" 2>/dev/null; then
        echo "skipped: a full tmpfs (mount is not allowed here)"
        return
    fi
    mounted=$work/tmpfs
    for ext in mp4 gif png; do
        local range=(--from 10 --to 1:00)
        [[ $ext == png ]] && range=(--at 10)
        # A still fits; fill the disk first so that it does not.
        [[ $ext == png ]] && dd if=/dev/zero of="$mounted/filler" bs=1k 2>/dev/null
        export_clip "$mounted/clip.$ext" "${range[@]}" --scale 2 >"$work/full.out" 2>&1
        local status=$?
        rm -f "$mounted/filler"
        [[ $status == 4 ]] || fail "$ext: status $status, not 4: $(cat "$work/full.out")"
        grep -qE "cannot write .*clip\.$ext: .*; no file made" "$work/full.out" ||
            fail "$ext: $(cat "$work/full.out")"
        [[ -z $(ls -A "$mounted") ]] || fail "$ext: left $(ls -A "$mounted")"
        echo "ok full $ext"
    done
}

# A replay stays on its last line's state when the file is cut short there: the window then
# shows one moment for good, which a screenshot can take.
xvfb() {
    needs Xvfb xdotool import compare convert
    start_x_server "$work" || {
        fail "no X server"
        return
    }
    head -n 400 "$kept" >"$work/cut.rec"
    local last
    last=$(tail -n 1 "$work/cut.rec" | cut -d ' ' -f 1)
    local at
    at=$(printf '%d.%09d' $((last / 1000000000)) $((last % 1000000000)))
    QT_QPA_PLATFORM=xcb "$program" --replay "$work/cut.rec" --at "$at" >"$work/game.out" 2>&1 &
    local game=$!
    pids+=("$game")
    window_shown() {
        wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n 1)
        [[ -n $wid ]]
    }
    within 30 window_shown || {
        fail "no window: $(cat "$work/game.out")"
        return
    }
    # The focus frame shows in the active window, as on a desktop.
    xdotool windowfocus --sync "$wid"
    shot() { import -window "$wid" "$work/shot.png" 2>/dev/null; }
    export_clip "$work/still.png" --at "$at" --scale 1 >"$work/still.out" 2>&1 ||
        fail "export: $(cat "$work/still.out")"
    # The window shows the replay's bar at the end, which the still leaves out: its rectangle is
    # left out of both (the offscreen tests see the pixels under it).
    local bar="rectangle 40,516 927,555"
    convert "$work/still.png" -fill black -draw "$bar" "$work/still_nobar.png"
    # Until the window has painted its last frame.
    same() {
        shot && convert "$work/shot.png" -fill black -draw "$bar" "$work/shot_nobar.png" &&
            [[ $(compare -metric AE "$work/shot_nobar.png" "$work/still_nobar.png" /dev/null 2>&1) == 0 ]]
    }
    within 10 same || fail "the still and the screenshot differ in $(compare -metric AE \
        "$work/shot_nobar.png" "$work/still_nobar.png" /dev/null 2>&1) pixels"
    ((failed)) || echo "ok the still at $at is the window's screenshot"
}

case $what in
files) files ;;
xvfb) xvfb ;;
signals) signals ;;
full) full ;;
*)
    echo "usage: clip_test.sh files|signals|full|xvfb PROGRAM KEPT"
    exit 2
    ;;
esac
exit $failed

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Brings the real program into one state of the game and ends it in each way it can end: closed
# by the window manager, its window destroyed by another X client, SIGTERM, SIGINT and SIGHUP.
# Each way must end it within 2 s with status 0. The ways run side by side, each with an X
# server of its own, so that a game over (31 s of standing still) is waited for only once.
#
# Usage: ending_test.sh PROGRAM WM_CLOSE STATE, STATE one of title, play, paused, over.
set -uo pipefail

program=$1
wm_close=$2
state=$3
endings=(wm-close destroy TERM INT HUP)

source "$(dirname "${BASH_SOURCE[0]}")/x_test_lib.sh"
needs Xvfb xdotool convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Whether the window shows the colour (#RRGGBB) anywhere in the box WxH+X+Y.
shows() {
    local box=$1 colour=$2
    import -window "$wid" "$dir/shot.png" 2>/dev/null &&
        convert "$dir/shot.png" -crop "$box" +repage -unique-colors txt:- | grep -qi "$colour"
}

# The boxes, in pixels of the window, of what tells the states apart: each lies inside the place
# of its control in paint/layout.h, which points back here.
start_face='40x12+280+402'   # the Start button, left of its caption
score_caption='65x25+32+88'  # "Score :", red, shown in play
paused_label='89x25+440+568' # "Paused!", cyan
new_game_face='100x12+318+574'

in_state() {
    case $1 in
    title) shows "$start_face" '#FFFF00' && ! shows "$score_caption" '#FF0000' ;;
    play) shows "$score_caption" '#FF0000' && ! shows "$start_face" '#FFFF00' &&
        ! shows "$paused_label" '#00FFFF' && ! shows "$new_game_face" '#00FF00' ;;
    paused) shows "$paused_label" '#00FFFF' ;;
    over) shows "$new_game_face" '#00FF00' ;;
    esac
}

window_shown() {
    wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n 1)
    [ -n "$wid" ]
}

gone() { ! kill -0 "$game" 2>/dev/null; }

# One way of ending, in a subshell of its own: prints one line, "ok ..." or "FAIL ...".
one_ending() {
    local ending=$1 turn=$2
    dir=$work/$ending
    mkdir -p "$dir"
    game=
    xvfb=
    trap 'kill $game $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
    if ! start_x_server "$dir"; then
        echo "FAIL $ending: no X server"
        return
    fi
    export QT_QPA_PLATFORM=xcb
    # A background job of a script starts with SIGINT ignored; a terminal's would not.
    env --default-signal=INT "$program" >"$dir/out" 2>&1 &
    game=$!
    if ! within 30 window_shown || ! within 30 in_state title; then
        echo "FAIL $ending: no title screen on $DISPLAY"
        sed 's/^/    /' "$dir/out" "$dir/xvfb.log"
        return
    fi
    if [ "$state" != title ]; then
        xdotool windowfocus --sync "$wid" key Return
        if ! within 10 in_state play; then
            echo "FAIL $ending: Return on Start did not start a game"
            return
        fi
    fi
    case $state in
    paused)
        xdotool key F12
        within 10 in_state paused || { echo "FAIL $ending: F12 did not pause" && return; }
        ;;
    over)
        # Standing still, the visit time runs out after 30 s if no ball comes first.
        within 60 in_state over || { echo "FAIL $ending: no game over" && return; }
        ;;
    esac

    # One ending at a time, so that the 2 s measure the program, not five of them exiting at once.
    sleep "$turn"
    local begun
    begun=$(date +%s%N)
    case $ending in
    wm-close) "$wm_close" "$wid" ;;
    destroy) xdotool windowclose "$wid" ;;
    *) kill -s "$ending" "$game" ;;
    esac
    if ! within 2 gone; then
        echo "FAIL $ending: still running 2 s later"
        return
    fi
    wait "$game"
    local status=$?
    local ms=$((($(date +%s%N) - begun) / 1000000))
    game=
    if [ "$status" -ne 0 ]; then
        echo "FAIL $ending: status $status"
        sed 's/^/    /' "$dir/out"
        return
    fi
    echo "ok $ending: status 0 after ${ms} ms"
}

for turn in "${!endings[@]}"; do
    (one_ending "${endings[$turn]}" "$turn" >"$work/${endings[$turn]}.result") &
done
wait

failed=0
for ending in "${endings[@]}"; do
    echo "$state, $(cat "$work/$ending.result")"
    grep -q '^ok' "$work/$ending.result" || failed=1
done
exit $failed

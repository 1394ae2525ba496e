# SPDX-License-Identifier: MIT
# What the shell tests of the real program share: sourced by ending_test.sh, edges_test.sh,
# recording_test.sh and clip_test.sh.

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Polls a command every 50 ms until it succeeds or the seconds have passed.
within() {
    local tries=$(($1 * 20))
    shift
    for ((k = 0; k < tries; ++k)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
alive() { kill -0 "$1" 2>/dev/null; }

needs() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "needs $tool (see packages.txt, [test])" >&2
            exit 1
        }
    done
}

# An X server of the test's own in DIR: it takes the first display that is free, by the X
# servers' own locks, and says which, so a display of someone else's is never taken. Exports
# DISPLAY, sets xvfb and adds it to pids. -noreset: a server whose last client leaves resets
# and turns the next one away for a moment, and the checks here are clients that come and go.
start_x_server() {
    local dir=$1
    exec 4>"$dir/display"
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$dir/xvfb.log" &
    xvfb=$!
    pids+=("$xvfb")
    exec 4>&-
    within 20 test -s "$dir/display" || {
        cat "$dir/xvfb.log" >&2
        return 1
    }
    export DISPLAY=":$(cat "$dir/display")"
    within 20 xdotool getdisplaygeometry >/dev/null 2>&1
}

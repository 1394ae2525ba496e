#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Recordings through the real program:
#   recording_test.sh endings PROGRAM WM_CLOSE  a game recorded under an X server of its own and
#                        ended each way (SIGTERM, SIGINT, SIGHUP, the X server killed, the client
#                        killed by the server, the window closed): each leaves a whole file that
#                        checks
#   recording_test.sh full PROGRAM              a disk that fills during the game (a small tmpfs
#                        where the test may mount one, and a file size limit): said at once, the
#                        file cut back to whole lines, status 4; a disk full at the start: the
#                        reason, status 2 and no file left
#   recording_test.sh force PROGRAM             --force over a file with a second (hard) name:
#                        the new recording takes the name, the other name keeps the old one
#   recording_test.sh names PROGRAM             file names that are not UTF-8 keep their bytes,
#                        both ways; a message shows them escaped
#   recording_test.sh truth PROGRAM             the last message tells where the recording is
#                        when it was deleted, its folder renamed or its name taken during the
#                        game, and when two --force recorders take one name
#   recording_test.sh killed PROGRAM            SIGKILL every 5 ms through the first 200 ms of
#                        --record: no file, or one that checks as cut short, never a hidden one;
#                        one a writer left behind goes with the next --record
#   recording_test.sh theatre PROGRAM WM_CLOSE GOLDEN  a recording followed live to its end,
#                        --check on it meanwhile, a click at half the timeline, a replay taken
#                        over into a new recording that checks, a replay that parts ending
#                        with status 1
set -uo pipefail

what=$1
program=$2
wm_close=${3:-}
golden=${4:-}
work=$(mktemp -d)
pids=()
mounted=
cleanup() {
    kill "${pids[@]}" 2>/dev/null
    wait 2>/dev/null
    [[ -n $mounted ]] && umount "$mounted"
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/x_test_lib.sh"
gone() { ! alive "$1"; }

# Starts the program recording to FILE on $DISPLAY (through the command given after OUT, if
# any; with --force when record_force is set) and a game in it: sets game and wid.
start_game() {
    local file=$1 out=$2
    shift 2
    # A background job of a script starts with SIGINT ignored; a terminal's would not.
    QT_QPA_PLATFORM=xcb env --default-signal=INT "$@" "$program" --record "$file" \
        ${record_force:+--force} >"$out" 2>&1 &
    game=$!
    pids+=("$game")
    window_shown() {
        wid=$(xdotool search --onlyvisible --pid "$game" 2>/dev/null | tail -n 1)
        [[ -n $wid ]]
    }
    within 30 window_shown || return 1
    xdotool windowfocus --sync "$wid" key Return Right
}

# Whether FILE checks as a recording (status 0).
checks() {
    "$program" --replay "$1" --check >"$1.check" 2>&1
}

# Whether FILE is whole lines of the format, the header first: what a write that failed leaves.
whole_lines() {
    local file=$1
    [[ -s $file && $(tail -c 1 "$file" | od -An -tx1 | tr -d ' ') == 0a ]] || return 1
    head -n 1 "$file" | grep -q '^skitterblaster-replay 2 ' || return 1
    ! tail -n +2 "$file" | grep -vqE \
        '^[0-9]+ (Cmdstart_Click|Cmdnew_Click|Pic1_Key(Down|Up) [0-9]+ [0-7]|stall [0-9]+|sync [0-9a-f]{16})$'
}

one_ending() {
    local ending=$1 dir=$work/$1
    mkdir -p "$dir"
    game=
    xvfb=
    trap 'kill $game $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
    start_x_server "$dir" || {
        echo "FAIL $ending: no X server"
        return
    }
    if ! start_game "$dir/game.rec" "$dir/out"; then
        echo "FAIL $ending: no window"
        sed 's/^/    /' "$dir/out"
        return
    fi
    sleep 1
    local expected=0
    case $ending in
    x-server-killed)
        kill "$xvfb"
        expected=1
        ;;
    client-killed) xkill -id "$wid" >/dev/null && expected=1 ;;
    window-closed) "$wm_close" "$wid" ;;
    *) kill -s "$ending" "$game" ;;
    esac
    if ! within 10 gone "$game"; then
        echo "FAIL $ending: still running 10 s later"
        return
    fi
    wait "$game"
    local status=$?
    game=
    if [[ $status != "$expected" ]]; then
        echo "FAIL $ending: status $status, not $expected"
        sed 's/^/    /' "$dir/out"
    elif ! checks "$dir/game.rec"; then
        echo "FAIL $ending: the recording does not check"
        sed 's/^/    /' "$dir/game.rec.check" "$dir/game.rec"
    elif ! grep -q "recorded to $dir/game.rec: 1 game" "$dir/out"; then
        echo "FAIL $ending: it does not say where the recording went"
        sed 's/^/    /' "$dir/out"
    else
        echo "ok $ending: status $status, the recording checks and is told"
    fi
}

endings() {
    needs Xvfb xdotool xkill
    local list=(TERM INT HUP x-server-killed client-killed window-closed)
    for ending in "${list[@]}"; do
        (one_ending "$ending" >"$work/$ending.result") &
    done
    wait
    for ending in "${list[@]}"; do
        cat "$work/$ending.result"
        grep -q '^ok' "$work/$ending.result" || failed=1
    done
}

# A game whose recording fails during play: the keys that reach the game are written until the
# write fails, which the program says at once; then it is ended.
fills_during_play() {
    local name=$1 file=$2
    shift 2
    local out=$work/$name.out
    if ! start_game "$file" "$out" "$@"; then
        fail "$name: no window"
        sed 's/^/    /' "$out"
        return
    fi
    [[ -n ${fill:-} ]] && "$fill"
    said() { grep -q "cannot write the recording: $reason" "$out"; }
    local k=0
    while ((k++ < 40)) && ! said; do
        xdotool key --delay 1 Left Right Left Right Left Right Left Right Left Right
    done
    if ! within 5 said; then
        fail "$name: no message while the game goes on"
        sed 's/^/    /' "$out"
    elif ! xdotool getwindowname "$wid" | grep -q "not recording: $reason"; then
        fail "$name: the title does not say so: $(xdotool getwindowname "$wid")"
    fi
    kill -TERM "$game"
    within 10 gone "$game"
    wait "$game"
    local status=$?
    [[ $status == 4 ]] || fail "$name: status $status, not 4"
    if ! whole_lines "$file"; then
        fail "$name: not whole lines:"
        tail -n 3 "$file" | od -c | tail -n 5 | sed 's/^/    /'
    else
        echo "ok $name: said at once, whole lines left ($(wc -l <"$file") lines), status 4"
    fi
}

# Fills the tmpfs to its last byte.
fill_up() { dd if=/dev/zero of="$mounted/filler" bs=1k 2>/dev/null; }

full() {
    needs Xvfb xdotool
    # At the start: the reason, status 2, and no file left behind.
    mkdir "$work/limited"
    # Through a pipe: the limit binds what is written to a file, the message too.
    (
        ulimit -f 0
        QT_QPA_PLATFORM=offscreen exec "$program" --record "$work/limited/game.rec"
    ) 2>&1 | cat >"$work/limited.out"
    local status=${PIPESTATUS[0]}
    [[ $status == 2 ]] || fail "file size limit at the start: status $status, not 2"
    grep -q 'cannot record to .*game.rec: File too large' "$work/limited.out" ||
        fail "file size limit at the start: $(cat "$work/limited.out")"
    [[ -z $(ls -A "$work/limited") ]] || fail "file size limit at the start: left $(ls -A "$work/limited")"

    start_x_server "$work" || {
        fail "no X server"
        return
    }
    reason="File too large" fills_during_play limit "$work/limited/game.rec" \
        bash -c 'ulimit -f 1 && exec "$@"' limit

    mkdir "$work/tmpfs"
    if ! mount -t tmpfs -o size=64k tmpfs "$work/tmpfs" 2>/dev/null; then
        echo "skipped: a full tmpfs (mount is not allowed here)"
        return
    fi
    mounted=$work/tmpfs
    reason="No space left on device" fill=fill_up fills_during_play tmpfs "$mounted/game.rec"
    rm -f "$mounted"/* "$mounted"/.[!.]*
    fill_up
    QT_QPA_PLATFORM=offscreen "$program" --record "$mounted/game.rec" >"$work/at_start.out" 2>&1
    status=$?
    local before=$failed
    failed=0
    [[ $status == 2 ]] || fail "full at the start: status $status, not 2"
    grep -q 'cannot record to .*game.rec: No space left on device' "$work/at_start.out" ||
        fail "full at the start: $(cat "$work/at_start.out")"
    [[ $(ls -A "$mounted") == filler ]] || fail "full at the start: left $(ls -A "$mounted")"
    ((failed)) || echo "ok full at the start: the reason said, nothing left"
    ((failed |= before))
}

force() {
    needs Xvfb xdotool
    start_x_server "$work" || {
        fail "no X server"
        return
    }
    local old="skitterblaster-replay 1 skitterblaster 0.9
5 end score=0 high=0 balls=0 screen=title hash=0000000000000000"
    echo "$old" >"$work/game.rec"
    ln "$work/game.rec" "$work/other.rec"
    record_force=1 start_game "$work/game.rec" "$work/out" || {
        fail "no window"
        return
    }
    kill -TERM "$game"
    within 10 gone "$game"
    wait "$game"
    [[ $(cat "$work/other.rec") == "$old" ]] || fail "the other name lost the old recording"
    checks "$work/game.rec" || fail "the new recording does not check: $(cat "$work/game.rec.check")"
    local left
    left=$(cd "$work" && ls -A | grep -v '^display$\|^xvfb.log$\|^out$' | tr '\n' ' ')
    [[ $left == "game.rec game.rec.check other.rec " ]] || fail "left in the folder: $left"
    ((failed)) || echo "ok force: the name has the new recording, the other name the old one"
}

names() {
    local dir=$work/names name=$'\xff\xfe.rec'
    mkdir "$dir"
    QT_QPA_PLATFORM=offscreen "$program" --record "$dir/$name" >"$work/out" 2>&1 &
    local game=$!
    pids+=("$game")
    # The recording takes its name once the window is open.
    within 30 test -e "$dir/$name" || fail "no file of that name: $(ls "$dir" | od -c | head -n 2)"
    kill -TERM "$game"
    within 10 gone "$game"
    wait "$game"
    [[ $(ls -A "$dir") == "$name" ]] || fail "other files: $(ls -A "$dir" | od -c | head -n 3)"
    "$program" --replay "$dir/$name" --check >"$work/check" 2>&1 ||
        fail "--replay of that name: $(cat "$work/check")"
    "$program" --replay "$dir/"$'no\xff\x1b[31m.rec' --check >"$work/check" 2>&1
    grep -qF 'no\xff\x1b[31m.rec: cannot open it: No such file' "$work/check" ||
        fail "a name in a message is not escaped: $(od -c "$work/check" | head -n 3)"
    ((failed)) || echo "ok names: recorded and replayed by their bytes, shown escaped"
}

# Ends the game of start_game with SIGTERM: sets status.
end_game() {
    kill -TERM "$game"
    within 10 gone "$game"
    wait "$game"
    status=$?
}

# Something done to the recording's file during the game, and what the program says of it.
during_the_game() {
    local name=$1 file=$2 want_status=$3 says=$4 action=$5
    mkdir -p "$(dirname "$file")"
    if ! start_game "$file" "$work/$name.out"; then
        fail "$name: no window"
        return 1
    fi
    within 10 test -e "$file" || fail "$name: the recording never took its name"
    "$action"
    end_game
    [[ $status == "$want_status" ]] || fail "$name: status $status, not $want_status"
    grep -qE "$says" "$work/$name.out" || fail "$name: $(cat "$work/$name.out")"
}

truth() {
    needs Xvfb xdotool
    start_x_server "$work" || {
        fail "no X server"
        return
    }
    deleting() { rm "$work/deleted/game.rec"; }
    during_the_game deleted "$work/deleted/game.rec" 4 \
        'the recording .*/deleted/game.rec was deleted during the game; nothing was kept' deleting
    [[ -z $(ls -A "$work/deleted") ]] || fail "deleted: left $(ls -A "$work/deleted")"

    moving() { mv "$work/moving" "$work/moved"; }
    during_the_game moved "$work/moving/game.rec" 0 \
        'moved during the game, and .*/moving/game.rec no longer holds it; it is now .*/moved/game.rec: 1 game' \
        moving
    checks "$work/moved/game.rec" || fail "moved: $(cat "$work/moved/game.rec.check")"

    taking() {
        echo "another program's" >"$work/taken/theirs"
        mv "$work/taken/theirs" "$work/taken/game.rec"
    }
    during_the_game taken "$work/taken/game.rec" 0 \
        'another file took the name .*/taken/game.rec during the game; the recording is kept beside it as .*/taken/game-2.rec: 1 game' \
        taking
    [[ $(cat "$work/taken/game.rec") == "another program's" ]] || fail "taken: the other file changed"
    checks "$work/taken/game-2.rec" || fail "taken: $(cat "$work/taken/game-2.rec.check")"

    # Two recorders --force on one name: the second's takes the name, the first's is kept beside.
    mkdir "$work/two"
    record_force=1 start_game "$work/two/same.rec" "$work/first.out" || fail "two: no first window"
    local first=$game
    within 10 test -e "$work/two/same.rec"
    local inode
    inode=$(stat -c %i "$work/two/same.rec")
    record_force=1 start_game "$work/two/same.rec" "$work/second.out" || fail "two: no second window"
    renamed() { [[ $(stat -c %i "$work/two/same.rec") != "$inode" ]]; }
    within 10 renamed || fail "two: the second recording never took the name"
    local second=$game
    game=$first
    end_game
    grep -q 'kept beside it as .*/two/same-2.rec' "$work/first.out" || fail "two: $(cat "$work/first.out")"
    game=$second
    end_game
    grep -q 'recorded to .*/two/same.rec: 1 game' "$work/second.out" || fail "two: $(cat "$work/second.out")"
    checks "$work/two/same.rec" && checks "$work/two/same-2.rec" || fail "two: a recording does not check"
    ((failed)) || echo "ok truth: deleted, moved, taken and two on one name each said as they are"
}

killed() {
    needs Xvfb xdotool
    start_x_server "$work" || {
        fail "no X server"
        return
    }
    local dir=$work/killed none=0 cut=0
    mkdir "$dir"
    local stale=.game.rec.abc123
    for ((ms = 0; ms <= 200; ms += 5)); do
        rm -f "$dir/game.rec"
        QT_QPA_PLATFORM=xcb "$program" --record "$dir/game.rec" >"$work/killed.out" 2>&1 &
        local pid=$!
        sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
        local left
        left=$(ls -A "$dir" | grep -vx "$stale" | tr '\n' ' ')
        if [[ -z $left ]]; then
            ((++none))
        elif [[ $left == "game.rec " ]]; then
            "$program" --replay "$dir/game.rec" --check >"$work/killed.check" 2>&1
            local status=$?
            ((status == 3)) || fail "killed after $ms ms: --check gives $status: $(cat "$work/killed.check")"
            ((++cut))
        else
            fail "killed after $ms ms: left $left"
        fi
    done
    # The next --record takes away what a killed writer left: as a writer on a file system
    # without O_TMPFILE leaves it, the header under a hidden name, nobody holding its lock. Made
    # only now, since every start above would take it away too. The program is started without
    # this script's ending trap, which a signal before the exec would otherwise run.
    echo "skitterblaster-replay 2 skitterblaster 0.9" >"$dir/$stale"
    (
        trap - EXIT
        QT_QPA_PLATFORM=offscreen exec "$program" --record "$dir/game.rec" --force
    ) >"$work/killed.out" 2>&1 &
    local pid=$!
    within 30 test ! -e "$dir/$stale"
    kill -TERM "$pid"
    wait "$pid"
    [[ ! -e $dir/$stale ]] || fail "killed: the hidden file left behind is still there"
    ((failed)) || echo "ok killed: $none times no file, $cut times one cut short that checks, no hidden one"
}

# The title of the window of process PID, once one shows: sets wid.
window_of() {
    local pid=$1
    shown() {
        wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1)
        [[ -n $wid ]]
    }
    within 30 shown
}
title_has() { xdotool getwindowname "$1" 2>/dev/null | grep -q -- "$2"; }

# The replay as a player uses it: a game followed live while another program records it, to its
# end; --check on it meanwhile; a click at half the timeline; the game taken over into a new
# recording that checks.
theatre() {
    needs Xvfb xdotool
    start_x_server "$work" || fail "no X server"
    start_game "$work/live.rec" "$work/recorder.out" || fail "no window to record"
    local recorder=$game recorder_wid=$wid
    sleep 1
    QT_QPA_PLATFORM=xcb "$program" --replay "$work/live.rec" >"$work/watcher.out" 2>&1 &
    local watcher=$!
    pids+=("$watcher")
    window_of "$watcher" || fail "no window to watch in"
    local watcher_wid=$wid
    within 5 title_has "$watcher_wid" ' live$' ||
        fail "the replay of a file being recorded is not live: $(xdotool getwindowname "$watcher_wid")"
    "$program" --replay "$work/live.rec" --check >"$work/check" 2>&1
    local status=$?
    [[ $status == 3 ]] && grep -q 'being recorded' "$work/check" ||
        fail "--check on a file being recorded: status $status, $(cat "$work/check")"
    xdotool windowfocus --sync "$recorder_wid" key Down
    sleep 1
    kill -TERM "$recorder"
    within 10 gone "$recorder"
    within 5 title_has "$watcher_wid" '(end)$' ||
        fail "the live replay does not reach the end: $(xdotool getwindowname "$watcher_wid")"
    kill -TERM "$watcher"
    within 10 gone "$watcher"
    wait "$watcher" || fail "the watcher ends with status $?"

    # A click at half the timeline, paused: half of the recording's length, within 1 s.
    QT_QPA_PLATFORM=xcb "$program" --replay "$golden" --paused >"$work/click.out" 2>&1 &
    local clicked=$!
    pids+=("$clicked")
    window_of "$clicked" || fail "no window to click in"
    # The timeline runs from x 48 to 919 at y 545 of the window; 5:51 in all.
    sleep 1
    xdotool mousemove --window "$wid" 484 545 click 1
    within 5 title_has "$wid" 'Replay 2:5[56] / 5:51 paused' ||
        fail "a click at half the timeline: $(xdotool getwindowname "$wid")"
    kill -TERM "$clicked"
    within 10 gone "$clicked"

    # Taken over at 1:00 and played on: a whole recording that checks.
    QT_QPA_PLATFORM=xcb "$program" --replay "$golden" --at 1:00 --record "$work/on.rec" \
        >"$work/on.out" 2>&1 &
    local on=$!
    pids+=("$on")
    window_of "$on" || fail "no window to take over in"
    xdotool windowfocus --sync "$wid" key t
    within 5 title_has "$wid" 'Recording$' || fail "T took nothing over: $(xdotool getwindowname "$wid")"
    xdotool key Left Up
    sleep 1
    kill -TERM "$on"
    within 10 gone "$on"
    wait "$on" || fail "the game taken over ends with status $?"
    "$program" --replay "$work/on.rec" --check >"$work/on.check" 2>&1 ||
        fail "the recording taken over does not check: $(cat "$work/on.check")"
    # A replay that parts from its recording ends as --check does, with status 1.
    grep -v ' stall ' "$golden" >"$work/parts.rec"
    QT_QPA_PLATFORM=xcb "$program" --replay "$work/parts.rec" --at 5:50 >"$work/parts.out" 2>&1 &
    local parts=$!
    pids+=("$parts")
    window_of "$parts" || fail "no window to watch a replay that parts in"
    within 10 title_has "$wid" 'parts from the recording' ||
        fail "the replay does not part: $(xdotool getwindowname "$wid")"
    kill -TERM "$parts"
    within 10 gone "$parts"
    wait "$parts"
    status=$?
    [[ $status == 1 ]] || fail "a replay that parts ends with status $status, not 1"
    ((failed)) || echo "ok theatre: followed live to its end, clicked to half, taken over, parted"
}

case $what in
theatre) theatre ;;
endings) endings ;;
full) full ;;
force) force ;;
names) names ;;
truth) truth ;;
killed) killed ;;
*)
    echo "unknown case '$what'" >&2
    exit 2
    ;;
esac
exit $failed

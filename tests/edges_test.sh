#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program at the edges of its environment:
#   edges_test.sh signals PROGRAM  a main thread stuck reading its style sheet: the first SIGTERM,
#                                  SIGINT or SIGHUP waits for it, a second ends the program
#   edges_test.sh bus PROGRAM      on X11 with no session bus the program starts no other program
#                                  (no bus daemon behind the user); the user's bus at
#                                  $XDG_RUNTIME_DIR/bus is still used
#   edges_test.sh refused PROGRAM  an X server that lets the program's check in and then refuses
#                                  Qt's own connection: one line and status 1, not Qt's abort
set -uo pipefail

what=$1
program=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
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
gone() { ! alive "$1"; }

needs() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "needs $tool (see packages.txt, [test])" >&2
            exit 1
        }
    done
}

signals() {
    # A pipe that is opened but never written to keeps the reader waiting, as /dev/zero would,
    # without the memory that reading /dev/zero takes.
    mkfifo "$work/sheet"
    for signal in TERM INT HUP; do
        # A background job of a script starts with SIGINT ignored; a terminal's would not.
        QT_QPA_PLATFORM=offscreen env --default-signal=INT "$program" -stylesheet "$work/sheet" \
            >"$work/out" 2>&1 &
        local game=$!
        pids+=("$game")
        # A writer that never writes; the program's read waits on it.
        sleep 600 >"$work/sheet" &
        local writer=$!
        pids+=("$writer")
        reading() { ls -l "/proc/$game/fd" 2>/dev/null | grep -q "$work/sheet"; }
        if ! within 30 reading; then
            fail "$signal: the program never opened its style sheet"
            sed 's/^/    /' "$work/out"
            kill "$game" "$writer" 2>/dev/null
            wait "$game" "$writer" 2>/dev/null
            continue
        fi
        kill -s "$signal" "$game"
        sleep 0.5
        if gone "$game"; then
            fail "$signal: the program ended on the first signal; it was not stuck reading"
        else
            kill -s "$signal" "$game"
            if within 2 gone "$game"; then
                wait "$game"
                echo "ok $signal: the second one ended the stuck program (status $?)"
            else
                fail "$signal: still running 2 s after the second signal"
                kill -KILL "$game"
            fi
        fi
        kill "$writer" 2>/dev/null
        wait "$game" "$writer" 2>/dev/null
    done
}

# An X server of the test's own, on a display number it finds free itself.
start_x_server() {
    exec 4>"$work/display"
    # -noreset: a server that resets when its last client leaves turns the next one away for a
    # moment, and the set-up below is a client that leaves.
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    pids+=($!)
    exec 4>&-
    within 20 test -s "$work/display" || {
        cat "$work/xvfb.log"
        return 1
    }
    export DISPLAY=":$(cat "$work/display")"
    within 20 xdotool getdisplaygeometry >/dev/null 2>&1
}

# Runs the program under strace until its window shows, then ends it with SIGTERM.
run_traced() {
    local log=$1
    shift
    env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" \
        strace -f -qq -e trace=execve -o "$log" "$program" >"$work/out" 2>&1 &
    local tracer=$!
    pids+=("$tracer")
    local game
    within 10 test -s "$log" && game=$(awk 'NR == 1 { print $1 }' "$log")
    if [ -z "${game:-}" ] || ! within 30 xdotool search --onlyvisible --pid "$game" >/dev/null; then
        fail "no window from $program under strace"
        sed 's/^/    /' "$work/out"
        return 1
    fi
    if [ -n "${check_while_running:-}" ]; then "$check_while_running"; fi
    kill -TERM "$game"
    within 10 gone "$tracer" || fail "still running 10 s after SIGTERM"
}

bus() {
    needs Xvfb xdotool strace dbus-daemon dbus-send
    start_x_server || {
        fail "no X server"
        return
    }
    # No bus anywhere: the program itself is the only program started.
    mkdir -m 700 "$work/empty-run"
    run_traced "$work/none.log" XDG_RUNTIME_DIR="$work/empty-run"
    local started
    started=$(grep -c 'execve(' "$work/none.log")
    if [ "$started" -ne 1 ]; then
        fail "with no session bus the program ran $((started - 1)) other programs:"
        grep 'execve(' "$work/none.log" | tail -n +2 | cut -c1-160 | sed 's/^/    /'
    else
        echo "ok no bus: no other program started"
    fi

    # The user's bus where libdbus finds it without being told: the program uses it.
    mkdir -m 700 "$work/run"
    dbus-daemon --session --nofork --address="unix:path=$work/run/bus" 2>/dev/null &
    pids+=($!)
    within 10 test -S "$work/run/bus" || {
        fail "no test bus"
        return
    }
    clients() {
        dbus-send --bus="unix:path=$work/run/bus" --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.ListNames | grep -c '":1\.'
    }
    # dbus-send itself is one client.
    bus_in_use() { [ "$(clients)" -gt 1 ]; }
    check_bus() {
        if within 10 bus_in_use; then
            echo "ok user's bus: the program is connected to it"
        else
            fail "the program did not connect to the bus at \$XDG_RUNTIME_DIR/bus"
        fi
    }
    check_while_running=check_bus run_traced "$work/bus.log" XDG_RUNTIME_DIR="$work/run"
}

refused() {
    needs Xvfb xdotool python3
    start_x_server || return
    local real=${DISPLAY#:} number
    # A display that passes the first connection on to the real one and closes every later one.
    # It claims its number as an X server does, by linking a whole lock file into place, and
    # holds the abstract socket too, which Xlib tries first: a number someone else holds is
    # never taken, and nothing of someone else's is reached through it.
    python3 - "/tmp/.X11-unix/X$real" >"$work/proxy" <<'PY' &
import os, select, signal, socket, sys, threading
real = sys.argv[1]
def claim():
    for number in range(1000):
        lock = f"/tmp/.X{number}-lock"
        if os.path.exists(lock):
            continue
        draft = f"/tmp/.proxyX{number}-lock.{os.getpid()}"
        with open(draft, "w") as f:
            f.write("%10d\n" % os.getpid())
        try:
            os.link(draft, lock)
        except FileExistsError:
            continue
        finally:
            os.unlink(draft)
        path = f"/tmp/.X11-unix/X{number}"
        hidden = socket.socket(socket.AF_UNIX)
        try:
            hidden.bind("\0" + path)
        except OSError:
            os.unlink(lock)
            continue
        # The lock is ours, so a socket left at the path is a dead server's.
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        named = socket.socket(socket.AF_UNIX)
        named.bind(path)
        return number, lock, path, [hidden, named]
    sys.exit("no free display")
number, lock, path, servers = claim()
# Ended by the test's trap: take the lock and the socket away on the way out.
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
def pump(a, b):
    try:
        while data := a.recv(65536):
            b.sendall(data)
    except OSError:
        pass
    finally:
        try:
            b.shutdown(socket.SHUT_WR)
        except OSError:
            pass
try:
    for server in servers:
        server.listen(8)
    print(number, flush=True)
    first = True
    while True:
        ready, _, _ = select.select(servers, [], [])
        for server in ready:
            client, _ = server.accept()
            if not first:
                client.close()
                continue
            first = False
            upstream = socket.socket(socket.AF_UNIX)
            upstream.connect(real)
            threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
            threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
finally:
    os.unlink(path)
    os.unlink(lock)
PY
    pids+=($!)
    within 10 test -s "$work/proxy" || {
        fail "the proxy display did not come up"
        return
    }
    number=$(cat "$work/proxy")
    DISPLAY=":$number" QT_QPA_PLATFORM=xcb timeout 30 "$program" >"$work/out" 2>"$work/err"
    local status=$?
    [[ $status == 1 ]] || fail "status $status, not 1, when Qt's connection is refused"
    grep -q '^skitterblaster: cannot open the window: ' "$work/err" ||
        fail "no line that says the window cannot open: $(cat "$work/err")"
}

case $what in
signals) signals ;;
bus) bus ;;
refused) refused ;;
*)
    echo "unknown case '$what'" >&2
    exit 2
    ;;
esac
exit $failed

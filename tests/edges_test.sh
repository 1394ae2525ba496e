#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program at the edges of its environment:
#   edges_test.sh signals PROGRAM  SIGTERM, SIGINT or SIGHUP while Qt still starts (an X server
#                                  that lets the program's check in and never answers Qt): the
#                                  program ends at once with status 0, and the recording it was
#                                  making is not left behind
#   edges_test.sh bus PROGRAM      on X11 with no session bus the program starts no other program
#                                  (no bus daemon behind the user); the user's bus at
#                                  $XDG_RUNTIME_DIR/bus is still used
#   edges_test.sh refused PROGRAM  an X server that lets the program's check in and then refuses
#                                  Qt's own connection: one line and status 1, not Qt's abort, and
#                                  the recording --force would have replaced is kept
#   edges_test.sh crashes PROGRAM  a visual the X server does not have, a negative scale factor:
#                                  one line and status 2 or 1, not a crash in Qt
set -uo pipefail

what=$1
program=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/x_test_lib.sh"
gone() { ! alive "$1"; }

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
    start_x_server "$work" || {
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

# A display of its own that passes each process's first connection (the program's check) on to
# the real one and then, MODE refuse, closes its later ones or, MODE stall, holds them open
# unanswered; it touches $work/held when it holds one. It claims its number as an X server
# does, by linking a whole lock file into place, and holds the abstract socket too, which Xlib
# tries first: a number someone else holds is never taken, nor is anything of someone else's
# reached through it. Sets proxy_display.
start_proxy() {
    local mode=$1 real=${DISPLAY#:}
    python3 - "/tmp/.X11-unix/X$real" "$mode" "$work/held" >"$work/proxy" <<'PY' &
import os, signal, socket, struct, select, sys, threading
real, mode, held = sys.argv[1:4]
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
seen = set()
kept = []
try:
    for server in servers:
        server.listen(8)
    print(number, flush=True)
    while True:
        ready, _, _ = select.select(servers, [], [])
        for server in ready:
            client, _ = server.accept()
            pid, _, _ = struct.unpack("3i", client.getsockopt(
                socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
            if pid in seen:
                if mode == "stall":
                    kept.append(client)
                    open(held, "w").close()
                else:
                    client.close()
                continue
            seen.add(pid)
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
        return 1
    }
    proxy_display=":$(cat "$work/proxy")"
}

refused() {
    needs Xvfb xdotool python3
    start_x_server "$work" || return
    start_proxy refuse || return
    # A good recording that --force would replace stays as it was: the start failed.
    mkdir "$work/records"
    echo "a good recording" >"$work/records/kept.rec"
    DISPLAY=$proxy_display QT_QPA_PLATFORM=xcb timeout 30 "$program" \
        --record "$work/records/kept.rec" --force >"$work/out" 2>"$work/err"
    local status=$?
    [[ $status == 1 ]] || fail "status $status, not 1, when Qt's connection is refused"
    grep -q '^skitterblaster: cannot open the window: ' "$work/err" ||
        fail "no line that says the window cannot open: $(cat "$work/err")"
    [[ $(cat "$work/records/kept.rec") == "a good recording" ]] ||
        fail "--force replaced the recording although the window never opened"
    [[ $(ls -A "$work/records") == kept.rec ]] || fail "left behind: $(ls -A "$work/records")"
}

# What Qt would crash on with a core file, on a real X server: each is refused with one line.
crashes() {
    needs Xvfb xdotool
    start_x_server "$work" || return
    local cases=("2|-visual 0x999|the X server's screen has no such visual"
        "1|QT_SCALE_FACTOR=-1|QT_SCALE_FACTOR=-1 is not a scale factor")
    for c in "${cases[@]}"; do
        IFS='|' read -r expected given says <<<"$c"
        if [[ $given == -* ]]; then
            # shellcheck disable=SC2086 # the option and its value
            QT_QPA_PLATFORM=xcb timeout 30 "$program" $given >"$work/out" 2>&1
        else
            env QT_QPA_PLATFORM=xcb "$given" timeout 30 "$program" >"$work/out" 2>&1
        fi
        local status=$?
        if [[ $status != "$expected" ]] || ! grep -qF "$says" "$work/out"; then
            fail "$given: status $status, not $expected: $(cat "$work/out")"
        else
            echo "ok $given: status $status, $says"
        fi
    done
}

signals() {
    needs Xvfb xdotool python3
    start_x_server "$work" || return
    start_proxy stall || return
    mkdir "$work/records"
    for signal in TERM INT HUP; do
        rm -f "$work/held"
        # A background job of a script starts with SIGINT ignored; a terminal's would not.
        DISPLAY=$proxy_display QT_QPA_PLATFORM=xcb env --default-signal=INT "$program" \
            --record "$work/records/$signal.rec" >"$work/out" 2>&1 &
        local game=$!
        pids+=("$game")
        if ! within 30 test -e "$work/held"; then
            fail "$signal: the program never made Qt's connection"
            sed 's/^/    /' "$work/out"
            kill -KILL "$game" 2>/dev/null
            continue
        fi
        kill -s "$signal" "$game"
        if within 2 gone "$game"; then
            wait "$game"
            local status=$?
            [[ $status == 0 ]] || fail "$signal: status $status, not 0"
        else
            fail "$signal: still running 2 s after the signal, while Qt starts"
            kill -KILL "$game"
            wait "$game" 2>/dev/null
        fi
        local left
        left=$(ls -A "$work/records")
        if [[ -n $left ]]; then
            fail "$signal: the recording was left behind: $left"
            rm -rf "$work/records" && mkdir "$work/records"
        else
            echo "ok $signal: ended at once while Qt started, nothing left behind"
        fi
    done
}

case $what in
signals) signals ;;
bus) bus ;;
refused) refused ;;
crashes) crashes ;;
*)
    echo "unknown case '$what'" >&2
    exit 2
    ;;
esac
exit $failed

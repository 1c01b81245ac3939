#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one test program as a client of a fresh headless Wayland compositor
# (weston) with a session bus of its own, and no X display to fall back on.
set -eu
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime"
socket=wayland-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
       --width=1920 --height=1080 >"$runtime/weston.log" 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null || true; wait $compositor 2>/dev/null || true; rm -rf "$runtime"' EXIT
tries=0
until [ -S "$runtime/$socket" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$compositor" 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.05
done
# A headless weston has no seat: Qt 6.4's client for weston's text-input
# protocol then fails on the first text field. Desktops always have one.
status=0
env -u DISPLAY QT_WAYLAND_TEXT_INPUT_PROTOCOL=zwp_text_input_v2 WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    dbus-run-session -- "$@" || status=$?
exit "$status"

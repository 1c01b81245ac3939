#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one test program with folders of its own: a runtime folder, a home
# and the XDG folders below a fresh temporary folder, removed afterwards. No
# test reaches the caller's session bus, document socket, settings or
# recovery files, whatever the caller's environment holds.
set -eu
root=$(mktemp -d "${TMPDIR:-/tmp}/nibblet-test.XXXXXX")
cleanup() { rm -rf "$root"; }
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 700 "$root/run" "$root/home"
XDG_RUNTIME_DIR="$root/run"
HOME="$root/home"
XDG_CONFIG_HOME="$root/home/.config"
XDG_CACHE_HOME="$root/home/.cache"
XDG_DATA_HOME="$root/home/.local/share"
XDG_STATE_HOME="$root/home/.local/state"
export XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
# Not exec: the folder is removed once the program has ended.
status=0
"$@" || status=$?
exit "$status"

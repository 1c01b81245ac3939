#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one test program against a fresh Xvfb server and a session bus of its
# own, as a desktop session has both. The server never resets: a reset when
# the last client leaves would drop the next program's first connection.
set -eu
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$@"

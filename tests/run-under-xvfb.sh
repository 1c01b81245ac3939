#!/bin/sh
# Runs one test program against a fresh Xvfb server of its own.
set -eu
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"

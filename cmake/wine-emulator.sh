#!/bin/sh
# Runs a Windows program under Wine, in the build's own Wine prefix:
#   wine-emulator.sh PREFIX PROGRAM.exe ARGS...
# The first run starts a Wine server that stays (wineserver -p), so that each
# later run does not pay for the server's start; a running server makes
# wineserver -p return at once. A new prefix is set up on its own first:
# the helpers that its set-up leaves running would hold our output open.
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot -i </dev/null >/dev/null 2>&1
exec wine "$@"

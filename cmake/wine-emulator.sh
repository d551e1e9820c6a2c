#!/bin/sh
# Runs a Windows program under Wine, in the build's own Wine prefix:
#   wine-emulator.sh PREFIX PROGRAM.exe ARGS...
# The first run starts a Wine server that stays (wineserver -p), so that each
# later run does not pay for the server's start, and boots the prefix on its
# own, setting it up when it is new: the helpers that a boot leaves running
# would otherwise hold the output of the first program open, and a test that
# waits for the end of its output would wait for good. ctest starts many runs
# at once: one boots while the others wait, since two boots at once leave
# duplicate services running. The lock is not handed on to the server or the
# helpers, which stay.
#
# ctest runs the end-to-end suites' interpreter through here too (it is an
# executable target): a Linux program runs as it is, with the prefix set up
# and the server started, since Wine gives back 0 for every exit status of a
# Linux program, a failed suite's too.
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
mkdir -p "$WINEPREFIX"
(
  flock 9
  # wineserver -k0 sends no signal: it tells whether the server runs.
  if ! wineserver -k0 2>/dev/null; then
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    if [ -f "$WINEPREFIX/.set-up" ]; then
      wine wineboot </dev/null >/dev/null 2>&1 9>&-
    else
      wine wineboot -i </dev/null >/dev/null 2>&1 9>&- && touch "$WINEPREFIX/.set-up"
    fi
  fi
) 9>"$WINEPREFIX/.set-up.lock"
if [ -f "$1" ] && [ "$(od -An -N4 -c "$1" | tr -d ' ')" = 177ELF ]; then
  exec "$@"
fi
exec wine "$@"

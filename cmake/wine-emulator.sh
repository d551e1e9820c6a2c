#!/bin/sh
# Runs a Windows program under Wine, in the build's own Wine prefix:
#   wine-emulator.sh PREFIX PROGRAM.exe ARGS...
# The first run starts a Wine server that stays (wineserver -p), so that
# each later run does not pay for the server's start, and boots the prefix,
# setting it up when it is new, before any program runs. The server and the
# helpers that a boot leaves running (services.exe and the services it
# starts) stay as long as the server and keep whatever descriptors they were
# given: a test that waits for the end of its output would wait for good. So
# both start with none of the caller's: standard input, output and error on
# /dev/null, 3 to 9 closed, all that sh can name (ctest hands its log on as
# 3, Python's subprocess nothing above 2).
#
# Wine boots a prefix from whichever process comes first: every Wine process
# started from outside Wine looks for the boot's event, and the first one
# that finds none makes it and starts wineboot --init, handing it its own
# standard error, which services.exe and each service inherit. So no program
# starts before the boot has ended: ctest starts many runs at once, and one
# boots while the others wait on the lock, which is let go only once the
# boot has returned: a shell may run the last command of a subshell in the
# subshell's place (dash does), and a boot run so, with the lock closed for
# it, would let the lock go as it began. Plain wineboot sets a new prefix up
# too (Wine starts wineboot --init for it); wineboot -i would run a second
# set-up after that one, with a second services.exe.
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

# Runs a command whose processes may stay, with none of the caller's descriptors.
off_the_caller() {
  "$@" </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
}

(
  flock 9
  # wineserver -k0 sends no signal: it tells whether the server runs.
  if ! wineserver -k0 2>/dev/null; then
    off_the_caller wineserver -p
    off_the_caller wine wineboot
  fi
  flock -u 9
) 9>"$WINEPREFIX/.set-up.lock"
if [ -f "$1" ] && [ "$(od -An -N4 -c "$1" | tr -d ' ')" = 177ELF ]; then
  exec "$@"
fi
exec wine "$@"

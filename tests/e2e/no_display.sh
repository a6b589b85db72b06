#!/usr/bin/env bash
# The built program without a desktop session: one line on stderr and exit code 1, not Qt's
# abort with its advice to reinstall. What Qt says while a good start goes on still reaches
# stderr, and the offscreen platform, which needs no display, still starts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

: "${KELDROW_ORVANE:?KELDROW_ORVANE names the built program}"
e2e_tmp=$(mktemp -d /tmp/keldrow-e2e.XXXXXX)
trap e2e_cleanup EXIT
# Nothing of the user's: no data sources, no settings.
mkdir -p "$e2e_tmp/odbcsys" "$e2e_tmp/config"
: >"$e2e_tmp/odbcsys/odbc.ini"
: >"$e2e_tmp/odbcsys/odbcinst.ini"

# run_program SECONDS VARIABLE=VALUE...: the program in an environment without any display,
# plus the settings given; sets $status, $out and $err.
run_program() {
  local seconds=$1
  shift
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM \
    ODBCSYSINI="$e2e_tmp/odbcsys" ODBCINI="$e2e_tmp/odbcsys/odbc.ini" \
    XDG_CONFIG_HOME="$e2e_tmp/config" "$@" \
    timeout "$seconds" "$KELDROW_ORVANE" >"$e2e_tmp/out" 2>"$e2e_tmp/err" </dev/null || status=$?
  out=$(cat "$e2e_tmp/out")
  err=$(cat "$e2e_tmp/err")
}

# expect_refusal CASE LINE VARIABLE=VALUE...: exit code 1, nothing on stdout, and on stderr
# exactly the one line.
expect_refusal() {
  local name=$1 line=$2
  shift 2
  run_program 60 "$@"
  [ "$status" -ne 124 ] || e2e_fail "$name: the program was still running after 60 s"
  [ "$status" -lt 128 ] || e2e_fail "$name: the program died of signal $((status - 128)): $err"
  e2e_expect "$name: exit code" "$status" 1
  e2e_expect "$name: stdout" "$out" ""
  e2e_expect "$name: stderr" "$err" "$line"
  e2e_log "$name: \"$err\", exit code 1"
}

expect_refusal "no display, no platform chosen" \
  "Keldrow needs a desktop session: no display (set DISPLAY)"
expect_refusal "no display, QT_QPA_PLATFORM=xcb" \
  "Keldrow needs a desktop session: no display (set DISPLAY)" QT_QPA_PLATFORM=xcb

# A display number no server has: Qt's own reason names it.
number=$((7000 + RANDOM % 1000))
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
expect_refusal "DISPLAY=:$number, which no server serves" \
  "Keldrow needs a desktop session: could not connect to display :$number" DISPLAY=":$number"

# The offscreen platform needs no display: the program starts and runs until it is stopped.
# The plugin's debug messages come while the application object is built, and pass through.
run_program 5 QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.plugin.debug=true"
if [ "$status" -ne 124 ]; then
  e2e_fail "offscreen: the program ended by itself with exit code $status: $err"
fi
case "$err" in
  *"desktop session"*) e2e_fail "offscreen: the program complained: $err" ;;
  *'Successfully loaded Qt platform plugin "offscreen"'*) ;;
  *) e2e_fail "offscreen: Qt's messages from the start did not reach stderr: $err" ;;
esac
e2e_log "offscreen: still running after 5 s, Qt's start-up messages passed on"

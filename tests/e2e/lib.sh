# shellcheck shell=bash
# Shared steps of the end-to-end tests: the installed program on a real X display, driven
# with the keyboard and mouse through xdotool and read back through the clipboard, as a
# person would use it. Sourced by the test scripts; CTest passes the build folder.
#
# Environment:
#   KELDROW_BUILD_DIR     build folder to `cmake --install` (required)
#   KELDROW_SOURCE_DIR    repository root (required)
#   KELDROW_ORVANE        the built program, which the install must find
#   KELDROW_E2E_DISPLAY   X display to use (scripts/xvfb-display); without it each test
#                         starts a private Xvfb
#   KELDROW_E2E_ARTIFACTS folder for a screenshot of the display when a test fails
#                         (named after $e2e_name)
#   KELDROW_PG_*          test PostgreSQL server (scripts/pg-test-server); without it the
#                         PostgreSQL tests are skipped, or fail when CI=true

set -euo pipefail

readonly E2E_SKIP=77
E2E_TIMEOUT=${KELDROW_E2E_TIMEOUT:-20}  # seconds for any one thing a person waits for

e2e_t0=$(date +%s%N)
e2e_log() { printf 'e2e: %5d ms  %s\n' $((($(date +%s%N) - e2e_t0) / 1000000)) "$*"; }
e2e_fail() {
  printf 'e2e: FAIL: %s\n' "$*" >&2
  e2e_dump_state >&2 || true
  exit 1
}
e2e_skip() {
  printf 'e2e: SKIP: %s\n' "$*"
  exit "$E2E_SKIP"
}

# ---- set-up and clean-up -----------------------------------------------------------------

e2e_tmp=""
e2e_pid=""
e2e_xvfb_dir=""

e2e_cleanup() {
  if [ -n "$e2e_pid" ] && kill -0 "$e2e_pid" 2>/dev/null; then
    kill "$e2e_pid" 2>/dev/null || true
    wait "$e2e_pid" 2>/dev/null || true
  fi
  if [ -n "$e2e_xvfb_dir" ]; then
    bash "$KELDROW_SOURCE_DIR/scripts/xvfb-display" stop "$e2e_xvfb_dir" || true
  fi
  if [ -n "${e2e_pg_database:-}" ]; then
    # Before the folder goes: it holds the password file.
    e2e_psql_admin "DROP DATABASE IF EXISTS $e2e_pg_database WITH (FORCE)" >/dev/null 2>&1 || true
  fi
  if [ -n "$e2e_tmp" ]; then
    rm -rf "$e2e_tmp"
  fi
}

# e2e_init: temporary folder, display and tools. Everything a test makes lives in $e2e_tmp.
e2e_init() {
  : "${KELDROW_BUILD_DIR:?KELDROW_BUILD_DIR names the build folder to install}"
  : "${KELDROW_SOURCE_DIR:?KELDROW_SOURCE_DIR names the repository root}"
  local tool
  for tool in xdotool xclip import cmake sqlite3; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup installs it)"
  done
  # No "update" in the random part: the program reads the mode from the script's path.
  e2e_tmp=$(mktemp -d /tmp/keldrow-e2e.XXXXXX)
  trap e2e_cleanup EXIT

  if [ -n "${KELDROW_E2E_DISPLAY:-}" ]; then
    export DISPLAY=$KELDROW_E2E_DISPLAY
  else
    e2e_xvfb_dir=$e2e_tmp/xvfb
    bash "$KELDROW_SOURCE_DIR/scripts/xvfb-display" start "$e2e_xvfb_dir"
    # shellcheck disable=SC1091
    source "$e2e_xvfb_dir/env"
    export DISPLAY=$KELDROW_E2E_DISPLAY
  fi
  xdotool getmouselocation >/dev/null 2>&1 || e2e_fail "cannot reach the X display $DISPLAY"

  # A real window, and nothing of the user's: no settings, no data sources, no clipboard.
  export QT_QPA_PLATFORM=xcb
  export XDG_CONFIG_HOME=$e2e_tmp/config XDG_RUNTIME_DIR=$e2e_tmp/runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
}

# e2e_install: `cmake --install` into $e2e_tmp/tree, the program two levels below the tree's
# root ($e2e_tmp/tree/opt/bin/Orvane) with DBScript/ beside its folder, plus the test
# scripts in DBScript/Oracle, where File > Open starts with Oracle selected.
e2e_install() {
  if [ -n "${KELDROW_ORVANE:-}" ] && [ ! -x "$KELDROW_ORVANE" ]; then
    e2e_fail "$KELDROW_ORVANE is not built (cmake --build $KELDROW_BUILD_DIR --target Orvane)"
  fi
  e2e_prefix=$e2e_tmp/tree/opt
  cmake --install "$KELDROW_BUILD_DIR" --prefix "$e2e_prefix" >"$e2e_tmp/install.log" 2>&1 ||
    { cat "$e2e_tmp/install.log" >&2; e2e_fail "cmake --install failed"; }
  e2e_log "installed"
  e2e_program=$e2e_prefix/bin/Orvane
  [ -x "$e2e_program" ] || e2e_fail "the install holds no $e2e_program"
  [ -d "$e2e_prefix/DBScript/Oracle" ] || e2e_fail "the install holds no DBScript/Oracle"
  cp "$KELDROW_SOURCE_DIR"/tests/e2e/fixtures/*.sql "$e2e_prefix/DBScript/Oracle/"
}

# e2e_odbc: a private ODBCINI with a SQLite data source "SQLiteStation" (file $e2e_sqlite_db)
# and, when a test server is configured, a PostgreSQL one "PgStation" that names the role
# but holds no password. The system's data sources are hidden behind an empty system odbc.ini.
e2e_odbc() {
  local sysini=$e2e_tmp/odbcsys
  mkdir -p "$sysini"
  cp "${ODBCSYSINI:-/etc}/odbcinst.ini" "$sysini/odbcinst.ini"
  : >"$sysini/odbc.ini"
  export ODBCSYSINI=$sysini
  export ODBCINI=$e2e_tmp/odbc.ini
  e2e_sqlite_db=$e2e_tmp/station.sqlite
  {
    printf '[SQLiteStation]\nDriver=SQLite3\nDatabase=%s\n\n' "$e2e_sqlite_db"
    if e2e_have_pg; then
      printf '[PgStation]\nDriver=PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=%s\nUsername=%s\n' \
        "$KELDROW_PG_HOST" "$KELDROW_PG_PORT" "$KELDROW_PG_DATABASE" "$KELDROW_PG_USER"
    fi
  } >"$ODBCINI"
  chmod 0600 "$ODBCINI"
}

e2e_have_pg() {
  [ -n "${KELDROW_PG_HOST:-}" ] && [ -n "${KELDROW_PG_PORT:-}" ] && [ -n "${KELDROW_PG_USER:-}" ] &&
    [ -n "${KELDROW_PG_DATABASE:-}" ] && [ -r "${KELDROW_PG_PASSFILE:-/nonexistent}" ]
}

# e2e_need_pg: skip without a test server, but fail on CI, where one must be configured.
# Makes $e2e_pw (the password without its line break, mode 0600, for `xdotool type --file`)
# and $PGPASSFILE for psql; the password itself never reaches a command line.
e2e_need_pg() {
  if ! e2e_have_pg; then
    [ "${CI:-}" = true ] && e2e_fail "CI=true but no PostgreSQL test server (KELDROW_PG_*) is configured"
    e2e_skip "no PostgreSQL test server configured (scripts/pg-test-server)"
  fi
  command -v psql >/dev/null || e2e_fail "psql is missing (scripts/setup installs it)"
  e2e_pw=$e2e_tmp/pw
  (umask 077 && tr -d '\r\n' <"$KELDROW_PG_PASSFILE" >"$e2e_pw")
  export PGPASSFILE=$e2e_tmp/pgpass
  (
    umask 077
    {
      printf '%s:%s:*:%s:' "$KELDROW_PG_HOST" "$KELDROW_PG_PORT" "$KELDROW_PG_USER"
      sed 's/[\\:]/\\&/g' <"$e2e_pw"
      echo
    } >"$PGPASSFILE"
  )
}

# e2e_pg_own_database: points KELDROW_PG_DATABASE (and so the data source PgStation and
# e2e_psql) at a new, empty database that no other test uses; dropped at the end.
e2e_pg_own_database() {
  e2e_pg_database=e2e_$$_$RANDOM
  e2e_psql_admin "CREATE DATABASE $e2e_pg_database" >/dev/null ||
    e2e_fail "cannot create a database on the test server"
  KELDROW_PG_DATABASE=$e2e_pg_database
}

e2e_psql_admin() {
  psql -X -q -At -w -v ON_ERROR_STOP=1 -h "$KELDROW_PG_HOST" -p "$KELDROW_PG_PORT" \
    -U "$KELDROW_PG_USER" -d postgres -c "$1"
}

# e2e_pg_sessions: connections to the test's database other than the asking one.
e2e_pg_sessions() {
  e2e_psql "SELECT count(*) FROM pg_stat_activity
            WHERE datname = '$KELDROW_PG_DATABASE' AND pid <> pg_backend_pid()"
}

# e2e_psql SQL: one query on a connection of its own, unaligned, no headers.
e2e_psql() {
  psql -X -q -At -w -v ON_ERROR_STOP=1 -h "$KELDROW_PG_HOST" -p "$KELDROW_PG_PORT" \
    -U "$KELDROW_PG_USER" -d "$KELDROW_PG_DATABASE" -c "$1"
}

e2e_sqlite() { sqlite3 -batch "$e2e_sqlite_db" "$1"; }

# ---- the program and its windows ---------------------------------------------------------

e2e_now() { date +%s%N; }
# e2e_deadline [SECONDS]: a point in time, in nanoseconds; SECONDS may have a fraction.
e2e_deadline() {
  local seconds=${1:-$E2E_TIMEOUT}
  local whole=${seconds%.*} fraction=0
  [ "$whole" = "$seconds" ] || fraction=${seconds#*.}
  fraction=${fraction:0:3}
  while [ ${#fraction} -lt 3 ]; do fraction+=0; done
  echo $(($(e2e_now) + whole * 1000000000 + 10#$fraction * 1000000))
}
e2e_before() { [ "$(e2e_now)" -lt "$1" ]; }

# e2e_visible_windows NAME_ERE: ids of the mapped windows whose name matches.
e2e_visible_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# e2e_wait_window NAME_ERE [TIMEOUT]: prints the id of a mapped window other than the main
# window whose name matches; fails after the timeout.
e2e_wait_window() {
  local deadline id
  deadline=$(e2e_deadline "${2:-}")
  while e2e_before "$deadline"; do
    for id in $(e2e_visible_windows "$1"); do
      if [ "$id" != "${e2e_window:-}" ]; then
        echo "$id"
        return 0
      fi
    done
    e2e_program_alive || e2e_fail "the program ended while waiting for a window \"$1\""
    sleep 0.05
  done
  e2e_fail "no window \"$1\" appeared within ${2:-$E2E_TIMEOUT} s"
}

# e2e_wait_gone ID [TIMEOUT]: until the window is unmapped or destroyed.
e2e_wait_gone() {
  local deadline
  deadline=$(e2e_deadline "${2:-}")
  while e2e_before "$deadline"; do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.05
  done
  e2e_fail "window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) stayed open"
}

e2e_program_alive() { [ -n "$e2e_pid" ] && kill -0 "$e2e_pid" 2>/dev/null; }

# e2e_start: starts the installed program and waits for its main window ($e2e_window).
e2e_start() {
  local started
  started=$(e2e_now)
  "$e2e_program" >"$e2e_tmp/program.log" 2>&1 </dev/null &
  e2e_pid=$!
  e2e_window=""
  local deadline
  deadline=$(e2e_deadline)
  while e2e_before "$deadline" && [ -z "$e2e_window" ]; do
    e2e_program_alive || { cat "$e2e_tmp/program.log" >&2; e2e_fail "the program ended at start-up"; }
    e2e_window=$(e2e_visible_windows '^Keldrow$' | head -n 1)
    [ -n "$e2e_window" ] || sleep 0.05
  done
  [ -n "$e2e_window" ] || e2e_fail "the main window did not appear"
  # The client area is 533 high below the menu bar; the rest of the window is the menu bar.
  local height
  height=$(xwininfo -id "$e2e_window" | awk '/Height:/ { print $2 }')
  e2e_menu=$((height - 533))
  [ "$e2e_menu" -gt 0 ] || e2e_fail "the main window is $height high, not menu + 533"
  e2e_log "main window after $((($(e2e_now) - started) / 1000000)) ms"
  e2e_activate
}

# e2e_activate: a click on an empty spot of the status bar, as a person clicks into a window
# to type into it. With no window manager nobody hands the keyboard back to the main window
# when a box closes, so its shortcuts wait for this click.
e2e_activate() { e2e_click 640 524; }

# e2e_click X Y: a left click at a place of the main window's client area (below the menu).
e2e_click() {
  xdotool mousemove --window "$e2e_window" "$1" $(($2 + e2e_menu)) click 1
}

e2e_keys() { xdotool key --delay 30 "$@"; }

# e2e_type TEXT: types a text that is no secret.
e2e_type() { xdotool type --delay 10 -- "$1"; }

# e2e_type_file FILE: types the content of a file, so that a password never stands on a
# command line.
e2e_type_file() { xdotool type --delay 10 --file "$1"; }

e2e_title() { xdotool getwindowname "$e2e_window"; }

# ---- what a person does --------------------------------------------------------------------

# e2e_choose_alias NAME: Alt+D (the label "&Database Alias:") focuses the alias list, whose
# first letter picks the data source; the data sources' first letters differ.
e2e_choose_alias() {
  e2e_keys alt+d
  e2e_type "${1:0:1}"
}

# e2e_set_user NAME: Alt+U, select what is there, type the name.
e2e_set_user() {
  e2e_keys alt+u ctrl+a
  e2e_type "$1"
}

# e2e_set_password FILE: Alt+P, select what is there, type the file's content.
e2e_set_password() {
  e2e_keys alt+p ctrl+a BackSpace
  e2e_type_file "$1"
}

e2e_click_connect() { e2e_click 16 13; }  # ConnectDB: 5,2 23x22 in the tool bar
e2e_click_run() { e2e_click 632 76; }     # btnExec: 584,64 97x25

# e2e_refuse_window NAME_ERE WHY: fails when a window other than the main one of that name
# shows.
e2e_refuse_window() {
  local id
  for id in $(e2e_visible_windows "$1"); do
    [ "$id" = "$e2e_window" ] || e2e_fail "$2: \"$(xdotool getwindowname "$id")\""
  done
}

# e2e_expect_no_window NAME_ERE WHY: what was done before brought no window of that name.
# Help > About shows when the program is past it: the program takes its input in order, a
# box it shows is up before the box's own loop takes the next key, and while a box is up the
# main window takes no key. So once the About box shows, any other box would show already.
e2e_expect_no_window() {
  e2e_keys alt+h a
  local deadline about=""
  deadline=$(e2e_deadline)
  while [ -z "$about" ]; do
    e2e_refuse_window "$1" "$2"
    e2e_before "$deadline" || e2e_fail "Help > About showed nothing within $E2E_TIMEOUT s"
    e2e_program_alive || e2e_fail "the program ended while waiting for Help > About"
    about=$(e2e_visible_windows '^About Keldrow Utility$' | head -n 1)
    [ -n "$about" ] || sleep 0.05
  done
  e2e_refuse_window "$1" "$2"
  e2e_wait_focus "$about"
  e2e_keys Return
  e2e_wait_gone "$about"
  e2e_activate
}

# e2e_connect: Connect, and no box complains.
e2e_connect() {
  e2e_click_connect
  e2e_expect_no_window '^Keldrow' "Connect showed a box"
  e2e_log "connected"
}

# e2e_copy KEYS...: presses the keys that copy something and prints the clipboard once it
# holds a fresh text (empty after the timeout).
e2e_copy() {
  e2e_clipboard_clear
  e2e_keys "$@"
  local deadline text=""
  deadline=$(e2e_deadline)
  while e2e_before "$deadline"; do
    text=$(e2e_clipboard)
    [ -n "$text" ] && break
    sleep 0.05
  done
  printf '%s\n' "$text"
}

e2e_clipboard() { timeout 10 xclip -o -selection clipboard 2>/dev/null || true; }

# An empty clipboard that nobody owns, so that a stale text cannot pass for a fresh copy:
# xclip takes the clipboard, serves it once (-l 1) to our own read, and ends.
e2e_clipboard_clear() {
  printf '' | xclip -l 1 -selection clipboard 2>/dev/null || true
  timeout 10 xclip -o -selection clipboard >/dev/null 2>&1 || true
}

# e2e_wait_focus ID: until the keyboard goes to that window. A window can be mapped a
# moment before it takes the keyboard, and what is typed meanwhile goes elsewhere.
e2e_wait_focus() {
  local deadline
  deadline=$(e2e_deadline)
  while e2e_before "$deadline"; do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  e2e_fail "window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) never took the keyboard"
}

# e2e_open PATH: File > Open, type the full path into the dialog's file name box, look at what
# the box holds (as a person reads it before pressing Enter), Enter.
e2e_open() {
  e2e_keys alt+f o
  local dialog
  dialog=$(e2e_wait_window '^Select a Script File$')
  e2e_wait_focus "$dialog"
  local typed=""
  for _ in 1 2 3; do
    # The file name box has the focus; what it may hold is typed over.
    e2e_keys ctrl+a
    e2e_type "$1"
    typed=$(e2e_copy ctrl+a ctrl+c)
    [ "$typed" = "$1" ] && break
    e2e_log "the file name box holds \"$typed\" after typing; typing again"
  done
  [ "$typed" = "$1" ] || e2e_fail "the file name box holds \"$typed\", not the path typed"
  e2e_keys Return
  e2e_wait_gone "$dialog"
  e2e_activate
  local upper want
  # The caption upper-cases the ASCII letters only.
  # shellcheck disable=SC2018,SC2019
  upper=$(printf '%s' "$1" | LC_ALL=C tr 'a-z' 'A-Z')
  want="Keldrow ($upper)"
  local deadline
  deadline=$(e2e_deadline 5)
  while e2e_before "$deadline" && [ "$(e2e_title)" != "$want" ]; do sleep 0.05; done
  [ "$(e2e_title)" = "$want" ] || e2e_fail "caption is \"$(e2e_title)\", not \"$want\""
  e2e_log "opened $(basename "$1")"
}

# e2e_run: Run, answer the confirmation with Enter.
e2e_run() {
  e2e_click_run
  local box
  box=$(e2e_wait_window '^Confirm$')
  e2e_wait_focus "$box"
  e2e_keys Return
  e2e_wait_gone "$box"
  e2e_activate
  e2e_log "run confirmed"
}

# e2e_read_output FILE: the output pane's text, by a click into it, Ctrl+A and Ctrl+C. The run
# holds the program until it ends, so the copy waits for it and sees the finished pane.
e2e_read_output() {
  e2e_click 300 420   # memoOutput: 13,352 685x151
  e2e_copy ctrl+a ctrl+c >"$1"
  # Leave nothing selected, so the pane looks as it did.
  e2e_click 300 420
  [ -s "$1" ] || e2e_fail "nothing could be copied from the output pane"
  e2e_log "output pane read: $(wc -l <"$1") lines"
}

# e2e_compare EXPECTED ACTUAL: line by line. An expected line "~~ ERE" stands for one failure
# message of the database: one or more lines, neither an echo nor the closing line, of which
# the first matches ERE (the wording is the driver's, and some messages span lines).
e2e_compare() {
  local expected=$1 actual=$2
  if ! awk -v expfile="$expected" '
    function fail(msg) { printf "  line %d: %s\n", n, msg; exit 1 }
    BEGIN { while ((getline line < expfile) > 0) want[++m] = line }
    { got[++k] = $0 }
    END {
      i = 1; n = 1
      while (i <= m) {
        e = want[i]
        if (substr(e, 1, 3) == "~~ ") {
          if (n > k) fail("missing: a database message matching /" substr(e, 4) "/")
          if (got[n] !~ substr(e, 4)) fail("expected a database message matching /" substr(e, 4) "/, got \"" got[n] "\"")
          n++
          while (n <= k && got[n] !~ /^CMD> / && got[n] != "Task Completed.") n++
        } else {
          if (n > k) fail("missing: \"" e "\"")
          if (got[n] != e) fail("expected \"" e "\", got \"" got[n] "\"")
          n++
        }
        i++
      }
      if (n <= k) fail("unexpected: \"" got[n] "\"")
    }' "$actual"; then
    echo "--- expected" >&2
    cat "$expected" >&2
    echo "--- output pane" >&2
    cat "$actual" >&2
    e2e_fail "the output pane differs from what the run must write"
  fi
}

# e2e_expect NAME ACTUAL VALUE: a check through the second connection.
e2e_expect() {
  [ "$2" = "$3" ] || e2e_fail "$1: got \"$2\", expected \"$3\""
}

# e2e_exit: File > Exit; the process must end by itself with exit code 0.
e2e_exit() {
  e2e_keys alt+f e
  local deadline
  deadline=$(e2e_deadline)
  while e2e_before "$deadline" && e2e_program_alive; do sleep 0.05; done
  e2e_program_alive && e2e_fail "the program still runs after File > Exit"
  local status=0
  wait "$e2e_pid" || status=$?
  e2e_pid=""
  if [ "$status" -ne 0 ]; then
    cat "$e2e_tmp/program.log" >&2
    e2e_fail "the program ended with exit code $status after File > Exit"
  fi
}

# e2e_screenshot FILE: the main window as it shows (no window manager, so no frame).
e2e_screenshot() {
  mkdir -p "$(dirname "$1")"
  # Away from every control with a hint, so the status bar's hint panel stays empty.
  xdotool mousemove --window "$e2e_window" 700 $((e2e_menu + 300))
  sleep 0.3
  # Without the time stamps ImageMagick puts in, the same window gives the same file, and
  # an unchanged picture leaves the file as it was.
  import -window "$e2e_window" -strip -define png:exclude-chunks=date,time "$e2e_tmp/shot.png"
  cmp -s "$e2e_tmp/shot.png" "$1" || mv "$e2e_tmp/shot.png" "$1"
}

e2e_dump_state() {
  [ -n "${DISPLAY:-}" ] || return 0
  local id
  echo "windows on $DISPLAY:"
  for id in $(e2e_visible_windows '.'); do
    echo "  $id \"$(xdotool getwindowname "$id" 2>/dev/null)\""
  done
  if [ -n "${KELDROW_E2E_ARTIFACTS:-}" ]; then
    mkdir -p "$KELDROW_E2E_ARTIFACTS"
    local shot
    shot=$KELDROW_E2E_ARTIFACTS/${e2e_name:-$(basename "$0" .sh)}-failure.png
    import -window root "$shot" 2>/dev/null && echo "screen at the failure: $shot"
  fi
  if [ -n "$e2e_tmp" ] && [ -s "$e2e_tmp/program.log" ]; then
    echo "program log:"
    sed 's/^/  /' "$e2e_tmp/program.log"
  fi
}

#!/usr/bin/env bash
# A create-new run and then an update run on one database, through the installed program's
# window, and File > Exit while still connected.
#
#   runs.sh sqlite|postgres [SCREENSHOT]
#
# The create-new run meets an older copy of its tables, which it drops and creates again,
# and writes a database failure and a parameter failure after their echoes; the update run
# then finds the schema at version 2 and runs only the blocks above it. Every step is
# checked twice: in the output pane, read through the clipboard, and in the tables, read
# through a connection of our own. With SCREENSHOT, the window after the update run is
# saved there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

kind=${1:?usage: runs.sh sqlite|postgres [SCREENSHOT]}
screenshot=${2:-}
e2e_name=runs-$kind

e2e_init
case "$kind" in
  sqlite)
    alias=SQLiteStation
    query() { e2e_sqlite "$1"; }
    duplicate='UNIQUE constraint failed'
    missing='no such table: E2E_MISSING'
    ;;
  postgres)
    e2e_need_pg
    e2e_pg_own_database
    alias=PgStation
    query() { e2e_psql "$1"; }
    duplicate='duplicate key value violates unique constraint'
    missing='relation "e2e_missing" does not exist'
    ;;
  *) e2e_fail "unknown database kind $kind" ;;
esac
e2e_install
e2e_odbc

# What an earlier version of the schema left: the create-new run must drop all of it.
query "CREATE TABLE E2E_ITEMS ( OLD INT );
       INSERT INTO E2E_ITEMS VALUES ( 7 );
       CREATE TABLE VQ_VER ( VERSION INT );
       INSERT INTO VQ_VER VALUES ( 9 );" >/dev/null

items="SELECT ID || '|' || NAME || '|' || COALESCE(CAST(QTY AS TEXT), '') FROM E2E_ITEMS ORDER BY ID"
versions="SELECT VERSION FROM VQ_VER ORDER BY VERSION"

e2e_start
e2e_choose_alias "$alias"
if [ "$kind" = postgres ]; then
  e2e_set_user "$KELDROW_PG_USER"
  e2e_set_password "$e2e_pw"
fi
e2e_connect
if [ "$kind" = postgres ]; then
  e2e_expect "sessions of the program while connected" "$(e2e_pg_sessions)" 1
fi

# ---- create-new run ------------------------------------------------------------------------
e2e_open "$e2e_prefix/DBScript/Oracle/create_e2e.sql"
e2e_run
e2e_read_output "$e2e_tmp/create.out"
cat >"$e2e_tmp/create.expected" <<EOF
CMD> CREATE TABLE VQ_VER ( VERSION INT );
CMD> CREATE TABLE E2E_ITEMS ( ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40) );
CMD> INSERT INTO E2E_ITEMS VALUES ( 1, 'due at 12:30' );
CMD> INSERT INTO E2E_ITEMS VALUES ( 1, 'same key again' );
~~ $duplicate
CMD> UPDATE E2E_ITEMS SET NAME = :newname WHERE ID = 1;
No value for parameter 'newname'
CMD> INSERT INTO VQ_VER VALUES ( 2 );
Task Completed.
EOF
e2e_compare "$e2e_tmp/create.expected" "$e2e_tmp/create.out"
e2e_expect "VQ_VER after the create-new run" "$(query "$versions")" 2
e2e_expect "E2E_ITEMS after the create-new run" \
  "$(query "SELECT ID || '|' || NAME FROM E2E_ITEMS ORDER BY ID")" "1|due at 12:30"
e2e_log "create-new run on $kind: output and tables as expected"

# ---- update run: "update" in the file's name ticks Update ----------------------------------
e2e_open "$e2e_prefix/DBScript/Oracle/update_e2e.sql"
e2e_run
e2e_read_output "$e2e_tmp/update.out"
cat >"$e2e_tmp/update.expected" <<EOF
CMD> ALTER TABLE E2E_ITEMS ADD COLUMN QTY INT;
CMD> INSERT INTO VQ_VER VALUES ( 3 );
CMD> INSERT INTO E2E_ITEMS ( ID, NAME, QTY ) VALUES ( 4, 'block 4', 40 );
CMD> INSERT INTO E2E_MISSING VALUES ( 1 );
~~ $missing
CMD> INSERT INTO VQ_VER VALUES ( 4 );
Task Completed.
EOF
e2e_compare "$e2e_tmp/update.expected" "$e2e_tmp/update.out"
e2e_expect "VQ_VER after the update run" "$(query "$versions" | paste -sd,)" 2,3,4
e2e_expect "E2E_ITEMS after the update run" "$(query "$items" | paste -sd,)" \
  "1|due at 12:30|,4|block 4|40"
e2e_log "update run on $kind: output and tables as expected"

if [ -n "$screenshot" ]; then
  e2e_screenshot "$screenshot"
  e2e_log "screenshot of the main window: $screenshot"
fi

# ---- File > Exit with the connection open --------------------------------------------------
e2e_exit
if [ "$kind" = postgres ]; then
  # The server notices the closed connection a moment after the process has gone.
  deadline=$(e2e_deadline 5)
  while e2e_before "$deadline" && [ "$(e2e_pg_sessions)" != 0 ]; do sleep 0.05; done
  e2e_expect "sessions of the program after File > Exit" "$(e2e_pg_sessions)" 0
fi
e2e_log "File > Exit while connected: exit code 0"

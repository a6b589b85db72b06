#!/usr/bin/env bash
# The demo's set-up (scripts/demo-setup) run again over a demo that a user has worked in, as
# scripts/demo does when it is started a second time: the user's scripts in the DBScript
# folders, a user's file under a demo script's name and the demo database's rows all stay;
# a demo script that is missing comes back; the demo's ODBCINI stays the same file until
# the user's own data sources change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

: "${KELDROW_SOURCE_DIR:?KELDROW_SOURCE_DIR names the repository root}"
for tool in sqlite3 odbcinst; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/setup installs it)"
done
e2e_tmp=$(mktemp -d /tmp/keldrow-e2e.XXXXXX)
trap e2e_cleanup EXIT

build=$e2e_tmp/build
sources=$KELDROW_SOURCE_DIR/scripts/demo-scripts
# The user's own data source; the system's are hidden behind an empty system odbc.ini.
export HOME=$e2e_tmp/home
unset ODBCINI
mkdir -p "$HOME" "$e2e_tmp/odbcsys"
cp "${ODBCSYSINI:-/etc}/odbcinst.ini" "$e2e_tmp/odbcsys/odbcinst.ini"
: >"$e2e_tmp/odbcsys/odbc.ini"
export ODBCSYSINI=$e2e_tmp/odbcsys
printf '[UserStation]\nDriver=SQLite3\nDatabase=%s/user.sqlite\n' "$e2e_tmp" >"$HOME/.odbc.ini"

setup() {  # setup [VARIABLE=VALUE...]: the set-up; checks what it prints
  local printed
  printed=$(env "$@" bash "$KELDROW_SOURCE_DIR/scripts/demo-setup" "$build") ||
    e2e_fail "demo-setup failed"
  e2e_expect "the ODBCINI demo-setup names" "$printed" "$ini"
}
ini=$build/demo/odbc.ini
db=$build/demo/keldrow-demo.sqlite
sources_listed() { ODBCINI=$ini odbcinst -q -s | paste -sd,; }
sites() { sqlite3 -batch "$db" "SELECT SITEID || '|' || SITENAME FROM VQ_SITES ORDER BY SITEID" | paste -sd,; }
same_file() { # same_file NAME BEFORE AFTER: one file, unchanged (inode, time and content)
  e2e_expect "$1 kept as it was" "$3" "$2"
}
identity() { stat -c '%i %Y %s' "$1"; sha256sum <"$1"; }

# ---- the first set-up ----------------------------------------------------------------------
setup
e2e_expect "data sources of the demo's ODBCINI" "$(sources_listed)" "[UserStation],[KeldrowDemo]"
e2e_expect "mode of the demo's ODBCINI" "$(stat -c %a "$ini")" 600
e2e_expect "demo database" "$(sites)" "1|North Ridge"
for kind in Oracle Access SQL-Server; do
  for script in "$sources"/*.sql; do
    cmp -s "$script" "$build/DBScript/$kind/$(basename "$script")" ||
      e2e_fail "DBScript/$kind/$(basename "$script") is not the demo script"
  done
done
e2e_log "first set-up: database, ODBCINI and demo scripts in place"

# ---- what a user does in the demo ------------------------------------------------------------
printf 'CREATE TABLE MINE ( ID INT );\n' >"$build/DBScript/Oracle/mine.sql"
printf -- '-- VERSION=7\nALTER TABLE VQ_SITES ADD COLUMN OWNER VARCHAR(8);\n' \
  >"$build/DBScript/Access/update_station.sql"
rm "$build/DBScript/SQL-Server/create_station.sql"
sqlite3 -batch "$db" "INSERT INTO VQ_SITES VALUES ( 2, 'South Gate', 46.5, -120.25 )"
mine=$(identity "$build/DBScript/Oracle/mine.sql")
changed=$(identity "$build/DBScript/Access/update_station.sql")
ini_before=$(identity "$ini")
db_before=$(identity "$db")

# ---- started again, and again from a shell that uses the demo's ODBCINI ----------------------
sleep 1.1  # so that a rewrite would show in the modification time, too
for environment in "" "ODBCINI=$ini"; do
  # shellcheck disable=SC2086
  setup $environment
  same_file "DBScript/Oracle/mine.sql (${environment:-ODBCINI unset})" "$mine" \
    "$(identity "$build/DBScript/Oracle/mine.sql")"
  same_file "the user's DBScript/Access/update_station.sql (${environment:-ODBCINI unset})" \
    "$changed" "$(identity "$build/DBScript/Access/update_station.sql")"
  same_file "the demo's ODBCINI (${environment:-ODBCINI unset})" "$ini_before" "$(identity "$ini")"
  same_file "the demo database (${environment:-ODBCINI unset})" "$db_before" "$(identity "$db")"
  cmp -s "$sources/create_station.sql" "$build/DBScript/SQL-Server/create_station.sql" ||
    e2e_fail "the missing DBScript/SQL-Server/create_station.sql was not put back"
done
e2e_expect "demo database after the second set-up" "$(sites)" "1|North Ridge,2|South Gate"
leftovers=$(find "$build" -name '*.new' -o -name '.demo-setup.*')
e2e_expect "files left behind by the set-up" "$leftovers" ""
e2e_log "set-up again: the user's files and rows kept, the missing demo script put back"

# ---- the user's own data sources change ------------------------------------------------------
printf '\n[UserArchive]\nDriver=SQLite3\nDatabase=%s/archive.sqlite\n' "$e2e_tmp" >>"$HOME/.odbc.ini"
setup
e2e_expect "data sources after the user added one" "$(sources_listed)" \
  "[UserStation],[UserArchive],[KeldrowDemo]"
e2e_expect "mode of the rewritten ODBCINI" "$(stat -c %a "$ini")" 600
same_file "the demo database after the ODBCINI changed" "$db_before" "$(identity "$db")"
e2e_log "a new data source of the user's: the demo's ODBCINI lists it"

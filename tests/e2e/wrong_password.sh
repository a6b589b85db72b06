#!/usr/bin/env bash
# A wrong password: Connect shows the box "Unable to connect to the database", Enter closes
# it, the window stays unconnected (Run starts nothing), and Connect with the right password
# then works.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

e2e_init
e2e_need_pg
e2e_pg_own_database
e2e_install
e2e_odbc

wrong=$e2e_tmp/wrong
(umask 077 && printf 'not-%s' "$RANDOM" >"$wrong")

e2e_start
e2e_choose_alias PgStation
e2e_set_user "$KELDROW_PG_USER"
e2e_set_password "$wrong"
e2e_click_connect
# The box bears the program's title as its caption. Qt copies a box's text with Ctrl+C on
# Windows only, so its wording is checked by the window tests; here it is the one box a
# refused Connect shows, and what stays behind says that the connection was refused.
box=$(e2e_wait_window '^Keldrow$')
e2e_keys Return
e2e_wait_gone "$box"
e2e_activate
e2e_expect "sessions after the refused Connect" "$(e2e_pg_sessions)" 0
e2e_log "wrong password: a box, closed with Enter, and no connection"

# Still not connected: Run is disabled, so a click on it asks nothing.
e2e_click_run
e2e_expect_no_window '^Confirm$' "Run asked for confirmation while not connected"

# Connect stays available: the right password connects.
e2e_set_password "$e2e_pw"
e2e_connect
e2e_expect "sessions after Connect with the right password" "$(e2e_pg_sessions)" 1
e2e_log "the right password then connects"

e2e_exit

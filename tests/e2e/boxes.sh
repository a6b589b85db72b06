#!/usr/bin/env bash
# The confirmation box and the About box on the X display, as a person meets them: each
# stands in the middle of the screen; Escape answers the confirmation with No (nothing runs)
# and Enter with Yes; Escape leaves the About box open, and its OK button closes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_name=boxes

e2e_init
e2e_install
e2e_odbc

# e2e_expect_centred ID WHAT: the window's place is the middle of the screen (no window
# manager, so no frame around it).
e2e_expect_centred() {
  local geometry screen_w screen_h x y w h
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  geometry=$(xwininfo -id "$1")
  x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$geometry")
  w=$(awk '/Width:/ { print $2 }' <<<"$geometry")
  h=$(awk '/Height:/ { print $2 }' <<<"$geometry")
  e2e_expect "place of the $2 ($w x $h) on the $screen_w x $screen_h screen" "$x,$y" \
    "$(((screen_w - w) / 2)),$(((screen_h - h) / 2))"
}

table="SELECT COUNT(*) FROM sqlite_master WHERE name = 'E2E_ITEMS'"

e2e_start
e2e_choose_alias SQLiteStation
e2e_connect
e2e_open "$e2e_prefix/DBScript/Oracle/create_e2e.sql"

# ---- the confirmation: Escape runs nothing, Enter runs ----------------------------------
e2e_click_run
box=$(e2e_wait_window '^Confirm$')
e2e_wait_focus "$box"
e2e_expect_centred "$box" "confirmation box"
e2e_keys Escape
e2e_wait_gone "$box"
e2e_activate
e2e_expect "tables after Escape in the confirmation" "$(e2e_sqlite "$table")" 0
e2e_run
e2e_expect "tables after Enter in the confirmation" "$(e2e_sqlite "$table")" 1
e2e_log "confirmation: centred, Escape runs nothing, Enter runs"

# ---- the About box: Escape leaves it open, OK closes it --------------------------------
e2e_keys alt+h a
about=$(e2e_wait_window '^About Keldrow Utility$')
e2e_wait_focus "$about"
e2e_expect_centred "$about" "About box"
e2e_keys Escape
# A close would follow the key at once: watch for it a while rather than sleep blind.
for _ in $(seq 10); do
  xwininfo -id "$about" 2>/dev/null | grep -q IsViewable || e2e_fail "Escape closed the About box"
  sleep 0.1
done
# OK has the focus: Space presses it.
e2e_keys space
e2e_wait_gone "$about"
e2e_activate
e2e_log "About box: centred, Escape leaves it open, OK closes it"

e2e_exit

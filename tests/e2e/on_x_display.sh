#!/usr/bin/env bash
# Runs a window test program (with its arguments) on a real X display, as the program meets
# a GNOME desktop: the xcb platform, whose theme then follows that desktop's conventions. The
# display is KELDROW_E2E_DISPLAY's, or a private Xvfb.
set -euo pipefail
: "${KELDROW_SOURCE_DIR:?KELDROW_SOURCE_DIR names the repository root}"

tmp=$(mktemp -d /tmp/keldrow-xcb.XXXXXX)
cleanup() {
  bash "$KELDROW_SOURCE_DIR/scripts/xvfb-display" stop "$tmp/x" || true
  rm -rf "$tmp"
}
trap cleanup EXIT
if [ -z "${KELDROW_E2E_DISPLAY:-}" ]; then
  bash "$KELDROW_SOURCE_DIR/scripts/xvfb-display" start "$tmp/x"
  # shellcheck disable=SC1091
  source "$tmp/x/env"
fi

export DISPLAY=$KELDROW_E2E_DISPLAY QT_QPA_PLATFORM=xcb XDG_CURRENT_DESKTOP=GNOME
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$@"

#!/usr/bin/env bash
# Runs a command on an X server of its own, managed by the openbox window manager: GTK reports
# a maximised state only when a window manager answers.
#
#     with_openbox.sh <command> [arguments...]
#
# The server and the window manager are ended by their process ids when the command returns;
# the command's exit status is the script's.
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-openbox-XXXXXX")
xvfb=""
wm=""
finish() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# Bounded wait for a file to have content.
wait_for() {
  for _ in $(seq 1 200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
if ! wait_for "$work/display"; then
  echo "with_openbox: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable --startup "sh -c 'echo ready > $work/ready'" >"$work/openbox.log" 2>&1 &
wm=$!
if ! wait_for "$work/ready"; then
  echo "with_openbox: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

"$@"

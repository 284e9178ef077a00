#!/usr/bin/env bash
# Runs a test command on an X server of its own, so that GUI cases run side by side without
# covering each other's windows or stealing the focus.
#
#     with_display.sh [--wm] [--shots <folder>] [--limit <seconds>] [--] <command> [arguments...]
#
# --wm        also runs the openbox window manager (GTK reports a maximised state only when a
#             window manager answers)
# --shots     a command that fails or outlives the limit leaves a picture of the screen there,
#             named after the program and its --gtest_filter
# --limit     the command is stopped after that many seconds (after the picture is taken), so a
#             hung case gives a picture and frees its server before CTest's own timeout
#
# Listing a program's cases (--gtest_list_tests, CTest's discovery) needs no server and gets
# none. The command, the server and the window manager die with this script however it ends
# (killed by CTest's timeout included): the kernel kills each when the script goes, and the
# script ends them by their process ids when it returns; the command's exit status is the
# script's.
set -uo pipefail

wm=0
shots=""
limit=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1; shift ;;
    --shots) shots=$2; shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "with_display: no command" >&2; exit 2; }

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    exec "$@"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-display-XXXXXX")
xvfb=""
wmpid=""
child=""
finish() {
  [ -n "$child" ] && kill -KILL "$child" 2>/dev/null && wait "$child" 2>/dev/null
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

# The server and the window manager say they are ready by writing a line into a pipe. The
# script holds each pipe open for reading and writing, so that opening it never blocks; a read
# with a time limit is the bounded wait, and the waits here start no processes (a poll that
# slept through "sleep" started one each time).
read_ready() {
  local line fd
  exec {fd}<>"$1"
  IFS= read -r -t 20 -u "$fd" line || { exec {fd}<&-; return 1; }
  exec {fd}<&-
  printf '%s\n' "$line"
}

# The server, the window manager and the command see a desktop of their own: HOME and every XDG
# folder below the work folder, no session bus (an address that leads nowhere, so that no
# library starts a bus of its own either) and GTK's settings in memory. The developer's
# settings, settings store and window manager configuration stay out of the case, and the
# case out of them and out of the cases beside it.
mkdir -m 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
  XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/no-bus" GSETTINGS_BACKEND=memory
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"

# 24 bits: the tests compare colours. The screen sizes are those the cases were written on.
screen=1280x1024x24
[ "$wm" = 1 ] && screen=1600x1000x24
# No GLX: the layer draws through EGL on the X11 windows and nothing asks the server for GLX;
# loading its GL driver was nearly half of each server's start (CPU), paid by every gui case.
mkfifo "$work/display" "$work/ready"
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -extension GLX \
  3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
if ! display=$(read_ready "$work/display") || [ -z "$display" ]; then
  echo "with_display: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

if [ "$wm" = 1 ]; then
  setpriv --pdeathsig KILL -- openbox --sm-disable --startup "sh -c 'echo ready > $work/ready'" >"$work/openbox.log" 2>&1 &
  wmpid=$!
  if ! read_ready "$work/ready" >/dev/null; then
    echo "with_display: openbox did not start" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
fi

# A failing case takes its own picture at its first failure (tests/common/failureshot.h);
# this one is for a case that hangs (taken while it still runs) or dies without one.
[ -n "$shots" ] && export VELMOR_SCREENSHOTS="$shots"
screenshot() {
  [ -n "$shots" ] || return 0
  local name filter="" keep=$1
  shift
  for arg in "$@"; do
    case "$arg" in --gtest_filter=*) filter=${arg#--gtest_filter=} ;; esac
  done
  name=$(basename "$1")${filter:+.$filter}
  name=${name//[^A-Za-z0-9._-]/_}
  mkdir -p "$shots"
  [ "$keep" = keep ] && [ -e "$shots/$name.png" ] && return 0
  if timeout 8 import -display "$DISPLAY" -window root "$shots/$name.png" 2>"$work/import.log"; then
    echo "with_display: the screen is in $shots/$name.png" >&2
  else
    echo "with_display: no picture of the screen: $(cat "$work/import.log")" >&2
  fi
}

# The test program starts the real program (tests/common/childprocess.h), which dies with it.
setpriv --pdeathsig KILL -- "$@" &
child=$!
if [ "$limit" -gt 0 ]; then
  # checked ten times a second; the pause is a read that no one answers
  mkfifo "$work/tick"
  exec {tick}<>"$work/tick"
  deadline=$((SECONDS + limit))
  while kill -0 "$child" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "with_display: still running after ${limit} s" >&2
      screenshot replace "$@"
      kill -KILL "$child" 2>/dev/null
      wait "$child" 2>/dev/null
      child=""
      exit 124
    fi
    read -r -t 0.1 -u "$tick" _
  done
fi
wait "$child"
status=$?
child=""
if [ "$status" -ne 0 ]; then
  screenshot keep "$@"
fi
exit "$status"

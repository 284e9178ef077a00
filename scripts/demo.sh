#!/usr/bin/env bash
# Installs what is missing, builds Velmor, stages its installation root (build/root) and runs
# the client on the default world map with the "Demo" module. Without a display it starts an X
# server of its own. As a user would, through XTest, it clicks the view, presses Print Screen
# once the map is drawn, waits for the program's screenshot, presses Escape and waits for the
# program to end; the screenshot becomes out/client.png, and the program's main log must end
# with "Finished main unloading procedures.". With a display, the client then opens there for
# you: fly with Space (mouse look), W/A/S/D and the arrows, Shift for speed; F1-F6 switch the
# view and the post effects, F9 reloads the map, Print Screen writes build/root/data/*.tga, and
# Escape ends it.
#
# VELMOR_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

root=$top/build/root
# The scripted run, on the X server in DISPLAY (the script calls itself with --scripted-run,
# under xvfb-run when there is no display).
if [ "${1:-}" = "--scripted-run" ]; then
  fail() { echo "demo: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rm -f "$root"/data/scrrenshot_*.tga
  # a settings store of its own: the defaults (1280 x 720, windowed)
  (cd "$root/bin64" && XDG_CONFIG_HOME=$work/config exec ./Velmorx64m -map /data/Maps/Default.vmap -mod Demo \
     > "$top/out/client-output.txt" 2>&1) &
  pid=$!

  # the client's frame ("Client") appears
  window=""
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || fail "the client ended early (see out/client-output.txt)"
    window=$(xdotool search --onlyvisible --name '^Client$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || fail "no client window after 60 s"
  eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT

  # frames are drawn once the view's centre shows the map, not the clear colour
  drawn=""
  for _ in $(seq 1 240); do
    kill -0 "$pid" 2>/dev/null || fail "the client ended early (see out/client-output.txt)"
    centre=$(import -silent -window "$window" -crop "1x1+$((WIDTH / 2))+$((HEIGHT / 2))" -depth 8 txt:- 2>/dev/null \
             | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 || true)
    if [ -n "$centre" ] && [ "$centre" != "#6666CC" ] && [ "$centre" != "#000000" ]; then
      drawn=1
      break
    fi
    sleep 0.5
  done
  [ -n "$drawn" ] || fail "the map was not drawn within 120 s"

  # click the view (it takes the keyboard), then Print Screen
  xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  sleep 0.5
  xdotool key Print
  shot=""
  for _ in $(seq 1 60); do
    shot=$(ls -t "$root"/data/scrrenshot_*.tga 2>/dev/null | head -n 1 || true)
    # the file is complete once its size stays put
    if [ -n "$shot" ]; then
      size=$(stat -c %s "$shot")
      sleep 0.5
      [ "$size" = "$(stat -c %s "$shot")" ] && [ "$size" -gt 18 ] && break
    fi
    sleep 0.5
  done
  [ -n "$shot" ] || fail "no screenshot in $root/data within 30 s"

  # Escape ends the client
  xdotool key Escape
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "the client did not end within 30 s of Escape"
  fi
  wait "$pid" || true
  pid=""

  # converted as it stands: the file's header says in which order its rows are stored
  convert "$shot" "$top/out/client.png"
  size=$(identify -format '%wx%h' "$top/out/client.png")
  spread=$(identify -format '%[fx:standard_deviation]' "$top/out/client.png")
  [ "$size" = "1280x720" ] || fail "the screenshot is $size, not 1280x720"
  awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the screenshot is uniform"
  echo "demo: the client's screenshot ($size) written to out/client.png"
  log=$(ls -td "$root"/bin64/Logs/*/ | head -n 1)
  last=$("$top/build/tools/vlfdump/vlfdump" "$log"/Main*.vlf | tail -n 1)
  case "$last" in
    *"Finished main unloading procedures.") echo "demo: the main log ends with: $last" ;;
    *) fail "the main log ($log) ends with: $last" ;;
  esac
  exit 0
fi

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "${VELMOR_JOBS:-$(nproc)}" --target velmor_root vlfdump
mkdir -p out
[ -x "$root/bin64/Velmorx64m" ] || { echo "demo: $root/bin64/Velmorx64m was not built" >&2; exit 1; }

echo "== The client on the default map: a screenshot through Print Screen"
if [ -n "${DISPLAY:-}" ]; then
  bash "$0" --scripted-run
else
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --scripted-run
fi

if [ -n "${DISPLAY:-}" ]; then
  echo "== The client, for you (Escape ends it)"
  cd "$root/bin64" && ./Velmorx64m -map /data/Maps/Default.vmap -mod Demo
fi

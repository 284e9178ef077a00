#!/usr/bin/env bash
# Makes the pictures of README.md and docs/editor.md with the real program: it builds the
# installation root when needed, starts an X server of its own with the openbox window manager
# (tests/with_display.sh --wm), runs the client on the default map and the editor with the
# default map open, shows the map view's debug screen (F12), opens each editor page as a user
# would (XTest clicks and keys through xdotool), and writes small PNGs under docs/images/
# (scaled down, 64 colours).
#
#     bash scripts/screenshots.sh            # every picture
#
# Each run starts from a settings store of its own, so the windows have their default sizes and
# layouts; a picture is taken once two captures a second apart no longer differ (bounded
# waits: a window that never settles is taken as it is after 30 s). VELMOR_JOBS sets the
# build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
root=$top/build/root
images=$top/docs/images

if [ "${1:-}" != "--on-display" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "${VELMOR_JOBS:-4}" --target velmor_root
  mkdir -p "$images"
  exec bash tests/with_display.sh --wm bash "$0" --on-display
fi

work=$(mktemp -d)
pid=""
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "screenshots: $*" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config

# start <name> <window title> <switches...>: the program in the background, then its window
start() {
  local name=$1 title=$2
  shift 2
  (cd "$root/bin64" && exec ./Velmorx64m "$@" >"$work/$name.txt" 2>&1) &
  pid=$!
  window=""
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || fail "the $name ended early: $(tail -n 5 "$work/$name.txt")"
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || fail "no $name window after 60 s"
}

# settle <file>: captures the window until two captures a second apart are the same
settle() {
  local previous=$work/previous.png
  import -silent -window "$window" "$previous"
  for _ in $(seq 1 30); do
    sleep 1
    import -silent -window "$window" "$1"
    if [ "$(compare -metric AE "$previous" "$1" null: 2>&1 || true)" = "0" ]; then
      return 0
    fi
    cp "$1" "$previous"
  done
  echo "screenshots: $(basename "$1") did not settle; taken as it is" >&2
}

# keep <capture> <name> <width>: the picture as docs/images/<name>.png
keep() {
  convert "$1" -resize "$3x" +dither -colors 64 -strip "PNG8:$images/$2.png"
  echo "screenshots: docs/images/$2.png ($(identify -format '%wx%h' "$images/$2.png"), $(stat -c %s "$images/$2.png") bytes)"
}

# stop <key>: the key goes to the focused window, then the program must end
stop() {
  xdotool key "$1" || true
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end within 30 s of $1"
  wait "$pid" || true
  pid=""
}

# drawn <what>: waits until the window's centre shows the map (the checker ground), not a
# uniform colour (the clear colour, a panel's background)
drawn() {
  eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y, WIDTH, HEIGHT
  for _ in $(seq 1 240); do
    spread=$(import -silent -window "$window" -crop "64x64+$((WIDTH / 2 - 32))+$((HEIGHT / 2 - 32))" \
             -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.1) }' && return 0
    sleep 0.5
  done
  fail "$1 was not drawn within 120 s"
}

# The client on the default map, once the bodies have come to rest.
start client Client -client -map /data/Maps/Default.vmap -mod Demo
xdotool mousemove 0 0
drawn "the client's view"
sleep 5
import -silent -window "$window" "$work/client.png"
keep "$work/client.png" client 640
# a click gives the view the keyboard
xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
sleep 0.5
stop Escape

# The editor with the default map open, then each of its pages through the notebook's tabs.
start editor Editor -editor -map /data/Maps/Default.vmap
xdotool mousemove 0 0
drawn "the map view"
settle "$work/editor-map.png"
keep "$work/editor-map.png" editor-map 800

# The map view's debug screen (F12), the view alone: a middle click (a pan that goes nowhere)
# gives the view the keyboard without selecting anything; the picture is taken once the tiles'
# lines show (the debug material compiles first) and the view has settled. F12 again ends it.
view="758x390+261+127"   # the map view in the default layout: size and corner in the window
xdotool mousemove --window "$window" $((261 + 379)) $((127 + 195)) click 2
sleep 0.5
xdotool key F12
for _ in $(seq 1 240); do
  line=$(import -silent -window "$window" -crop "1x1+$((261 + 252))+$((127 + 60))" -format '%[hex:p{0,0}]' info: 2>/dev/null || true)
  [[ $line == 333333* ]] && break
  sleep 0.5
done
[[ $line == 333333* ]] || fail "the debug screen did not show within 120 s"
xdotool mousemove 0 0
settle "$work/editor-debug-window.png"
convert "$work/editor-debug-window.png" -crop "$view" +repage "$work/editor-debug.png"
keep "$work/editor-debug.png" editor-debug 758
xdotool key F12

# The notebook's tabs, left to right, at these points of the window (the defaults fit the
# toolkit's default theme and font; VELMOR_TAB_POINTS sets others as "x,y x,y ...").
read -r -a points <<<"${VELMOR_TAB_POINTS:-147,15 292,15 416,15 540,15 660,15}"
# What each page shows, by clicks on its tree (window points as the tabs; "x,y,2" clicks twice)
# and keys that walk it: the teapot model, the first material of the Boids pack, the first
# shader of the generated pack opened in a tab, the thumbnails of the maps folder; the script
# page as it opens (the data holds no script).
declare -A choose=(
  [complex]="1112,124 Right Down Down"
  [material]="1090,92 Right Down Down Right Down"
  [shader]="1118,102 Right Down Right 1190,153,2"
  [texture]="1102,107"
  [script]=""
)
index=0
for page in complex material shader texture script; do
  xdotool mousemove --window "$window" "${points[$index]%,*}" "${points[$index]#*,}" click 1
  index=$((index + 1))
  read -r -a steps <<<"${choose[$page]}"
  for step in "${steps[@]}"; do
    sleep 0.5
    if [[ $step == *,* ]]; then
      IFS=, read -r x y clicks <<<"$step"
      xdotool mousemove --window "$window" "$x" "$y" click --repeat "${clicks:-1}" 1
    else
      xdotool key "$step"
    fi
  done
  xdotool mousemove 0 0
  settle "$work/editor-$page.png"
  keep "$work/editor-$page.png" "editor-$page" 800
done
xdotool mousemove --window "$window" 37 15 click 1
stop alt+F4

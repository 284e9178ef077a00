#!/bin/bash
# The editor's answers on a big map as a user meets them: the staged program under its own X
# server (Xvfb) with openbox opens one of editor_scale_bench's box maps, then through keys sent
# by xdotool (XTest) selects the first layer in the scene tree, deletes it (Ctrl+Delete, its
# question answered Yes), takes the delete back (Ctrl+Z) and saves (Ctrl+S). Each step is timed
# from its key until the screen last changed after it (it then stays the same for ten seconds:
# the view redrawn, the tree and the tab's mark updated); a screen of each is kept. At the end:
# the saved map's md5sum and its object count by vmapdump, against the map before, and the
# program's peak memory (VmHWM).
#
#   bench/editor/editor_big_map_proof.sh <build dir> <count> <out folder>
# The map is build/bench/editor/scale-root/data/Maps/Bench/Boxes<count>.vmap (run the bench
# once to write it); it is saved over, and put back from a copy at the end. PROOF_DISPLAY names
# the X display to start (":93"), when the machine gives each run its own.
set -u
build=$(realpath "$1")
count=$2
out=$(realpath -m "$3")
root=$build/bench/editor/scale-root
map=/data/Maps/Bench/Boxes$count.vmap
file=$root$map
program=$build/root/bin64/Velmorx64m
dump=$build/tools/vmapdump/vmapdump
[ -f "$file" ] || { echo "no map $file: run editor_scale_bench first"; exit 1; }
mkdir -p "$out"
cp -p "$file" "$out/before.vmap"

display=${PROOF_DISPLAY:-:$((200 + $$ % 500))}
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
config=$(mktemp -d)
cleanup() {
	[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
	kill "$wm" "$xvfb" 2>/dev/null
	rm -rf "$config"
	cp -p "$out/before.vmap" "$file"
}
trap cleanup EXIT

now() { date +%s.%N; }
shot() { import -window root "$1" 2>/dev/null; }
# Seconds from $1 until the screen last changed, once it differs from $2 and has then stayed
# the same for ten seconds: a delete at 100,000 objects leaves the screen as it was for over
# three seconds (two frames) before the tree loses the layer.
settle() {
	local start=$1 before=$2 name=$3 last="" changed=0 polls=0 lastChange
	lastChange=$(now)
	while [ $polls -lt 3000 ]; do
		polls=$((polls + 1))
		shot "$out/poll.png"
		local sum at
		sum=$(md5sum <"$out/poll.png" | cut -d' ' -f1)
		at=$(now)
		if [ "$sum" != "$last" ]; then
			lastChange=$at
			[ "$sum" != "$before" ] && changed=1
		elif [ $changed = 1 ] && [ "$(echo "$at - $lastChange >= 10" | bc)" = 1 ]; then
			break
		fi
		last=$sum
		sleep 0.2
	done
	cp "$out/poll.png" "$out/$name.png"
	echo "$(echo "$lastChange - $start" | bc)"
}
screen_sum() { shot "$out/poll.png"; md5sum <"$out/poll.png" | cut -d' ' -f1; }

start=$(now)
(cd "$root/bin64" && XDG_CONFIG_HOME=$config GDK_BACKEND=x11 exec "$program" -editor -map "$map" >"$out/program.log" 2>&1) &
pid=$!
sleep 1
pid=$(pgrep -P "$pid" -f Velmorx64m || echo "$pid")
for _ in $(seq 3000); do grep -q "World map loaded" "$out/program.log" && break; sleep 0.2; done
window=$(xdotool search --sync --onlyvisible --name '^Editor$' | head -1)
echo "open (until loaded, log line): $(echo "$(now) - $start" | bc) s"
sum=$(screen_sum)
t0=$(now)
t=$(settle "$t0" "$sum-none" open)
echo "open settled: $(echo "$t0 - $start + $t" | bc) s"

# The scene tree: a click on the map's item (the tree's first, near the pane's top left) gives
# the tree the keyboard; Right opens the item, and below it come the light, the camera and then
# the first layer.
xdotool windowactivate --sync "$window" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 100)) $((Y + 118)) click 1
sleep 0.5
xdotool key Right Down Down
sum=$(screen_sum)
t0=$(now)
xdotool key Down
echo "select layer: $(settle "$t0" "$sum" select) s"

sum=$(screen_sum)
t0=$(now)
xdotool key ctrl+Delete
for _ in $(seq 600); do xdotool search --onlyvisible --name '^Question!$' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool key Return
echo "delete (with the question): $(settle "$t0" "$sum" delete) s"

sum=$(screen_sum)
t0=$(now)
xdotool key ctrl+z
echo "undo: $(settle "$t0" "$sum" undo) s"

sum=$(screen_sum)
t0=$(now)
xdotool key ctrl+s
echo "save: $(settle "$t0" "$sum" save) s"

echo "VmHWM: $(grep VmHWM /proc/"$pid"/status | awk '{print $2, $3}')"
echo "before: $(md5sum <"$out/before.vmap" | cut -d' ' -f1) objects $("$dump" "$out/before.vmap" 2>/dev/null | wc -l)"
cp -p "$file" "$out/saved.vmap"
echo "saved:  $(md5sum <"$out/saved.vmap" | cut -d' ' -f1) objects $("$dump" "$out/saved.vmap" 2>/dev/null | wc -l)"

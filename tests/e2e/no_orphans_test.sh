#!/usr/bin/env bash
# Kills a test command the way CTest's timeout does (SIGKILL, no chance to clean up) once it has
# started the real program, and fails when anything the command had started (the program, an X
# server, a window manager) is still running afterwards.
#
#     no_orphans_test.sh [--until <name>] <command> [arguments...]
#
# --until     kill once a process of that name (as /proc/<pid>/comm shows it) runs below the
#             command, rather than the program: a display wrapper's test program, say
#
# Processes are told apart by pid and start time, so a pid the kernel hands out again later is
# not taken for one of the command's.
set -uo pipefail
until_name=Velmorx64m
if [ "${1:-}" = --until ]; then
  until_name=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "no_orphans: no command" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-orphans-XXXXXX")
mkfifo "$work/tick"
exec {tick}<>"$work/tick"
# a pause of a tenth of a second that starts no process
pause() { read -r -t 0.1 -u "$tick" _; }

# "pid starttime" of every process below $1
descendants() {
  local -A parent=()
  local pid ppid
  while read -r pid ppid; do
    parent[$pid]=$ppid
  done < <(ps -e -o pid=,ppid=)
  local -a front=("$1")
  while [ ${#front[@]} -gt 0 ]; do
    local next=()
    for pid in "${!parent[@]}"; do
      for ppid in "${front[@]}"; do
        if [ "${parent[$pid]}" = "$ppid" ]; then
          next+=("$pid")
          echo "$pid $(starttime "$pid")"
        fi
      done
    done
    front=("${next[@]}")
  done
}

# field 22 of /proc/<pid>/stat (after the command name, which may hold spaces)
starttime() {
  local stat
  { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 0
  stat=${stat##*) }
  set -- $stat
  echo "${20}"
}

# still running: the same process (start time) and not a zombie
alive() {
  local pid=$1 start=$2 stat
  { stat=$(<"/proc/$pid/stat"); } 2>/dev/null || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$1" != Z ] && [ "${20}" = "$start" ]
}

"$@" >"$work/output.txt" 2>&1 &
command=$!

# Wait, with a bound, until the command runs the program (or the process named by --until).
started=0
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$command" 2>/dev/null; do
  descendants "$command" >"$work/tree"
  while read -r pid _; do
    { name=$(<"/proc/$pid/comm"); } 2>/dev/null || continue
    [ "$name" = "$until_name" ] && started=1
  done <"$work/tree"
  [ "$started" = 1 ] && break
  pause
done
if [ "$started" != 1 ]; then
  echo "no_orphans: the command never started $until_name; its output:" >&2
  cat "$work/output.txt" >&2
  kill -KILL "$command" 2>/dev/null
  rm -rf "$work"
  exit 1
fi

# What the command runs now, taken again so that a server started beside the program counts.
descendants "$command" >"$work/tree"
echo "no_orphans: killing $command, which runs:" $(while read -r pid _; do cat "/proc/$pid/comm" 2>/dev/null; done <"$work/tree")
kill -KILL "$command"
wait "$command" 2>/dev/null

left=()
deadline=$((SECONDS + 30))
while :; do
  left=()
  while read -r pid start; do
    alive "$pid" "$start" && left+=("$pid")
  done <"$work/tree"
  [ ${#left[@]} -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] && break
  pause
done

status=0
if [ ${#left[@]} -gt 0 ]; then
  echo "no_orphans: still running after the command was killed:" >&2
  for pid in "${left[@]}"; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
  done
  kill -KILL "${left[@]}" 2>/dev/null
  status=1
fi
rm -rf "$work"
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds Velmor (x86-64, the i386 core and the lock library under the
# thread sanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# Every include between top-level folders points down the layers (docs/architecture.md).
bash scripts/check-layers.sh
# The formatted sources follow .clang-format.
bash scripts/check-format.sh

# What the tests run and nothing more: the benchmark programs (never run here) and the debug
# information (a third of the compile time) are left to a developer's own build, and the test
# programs' own code is optimised less (a fifth less; the engine under test keeps -O2) and
# they share one precompiled test framework. Each program and library compiles as a unity
# build: its sources in batches of eight, one compiler run each, so that the headers they
# share (the GUI toolkit's, the engine's, the test framework's) are read once per batch
# rather than once per file.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${unity[@]}" \
  -DVELMOR_BUILD_BENCH=OFF -DVELMOR_DEBUG_INFO=OFF -DVELMOR_TEST_OPTIMIZE=-O1 -DVELMOR_TEST_PCH=ON
cmake --build build -j "$jobs"
# Every source compiles on its own too, as the build docs/developing.md gives compiles it: a
# unity batch lets a source lean on the includes of the sources before it. The sources changed
# since the last full check are compiled alone (scripts/check-alone.sh says how).
bash scripts/check-alone.sh build
# The 32-bit build keeps the engine core 32-bit clean (sizes, pointers, file offsets); the
# engine libraries' tests run in the x86-64 build. Its test programs are built as the x86-64
# ones are.
cmake -S . -B build-i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_I386=ON "${unity[@]}" \
  -DVELMOR_I386_ENGINE=OFF -DVELMOR_DEBUG_INFO=OFF -DVELMOR_TEST_OPTIMIZE=-O1 -DVELMOR_TEST_PCH=ON
cmake --build build-i386 -j "$jobs"
# The engine's locks under the thread sanitizer: its cases show that the sanitizer reports two
# of them taken in opposite orders, and keeps quiet where the holds allow what a thread does;
# and that the suppressions every program links still let a race or an inversion through from
# a callback of GLib's main loop, where the editor's event handlers run.
# Only the lock library and its cases are built; the whole sanitizer builds are a developer's
# (docs/developing.md).
cmake -S . -B build-tsan-locks -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=thread \
  -DVELMOR_DEBUG_INFO=OFF -DVELMOR_TEST_OPTIMIZE=-O1 -DVELMOR_TEST_PCH=ON
cmake --build build-tsan-locks -j "$jobs" --target vcore_lock_annotations_tests

# A case that needs what no setting here can give (root's rights) skips and names itself, with
# its reason, in its build's list of cases not run (tests/common/strictskip.h). The lists are
# emptied before the runs, so an older run's names are never read, and printed at the end
# however the run ends.
not_run_lists=(build/Testing/Temporary/NotRun.txt build-i386/Testing/Temporary/NotRun.txt
  build-tsan-locks/Testing/Temporary/NotRun.txt)
rm -f "${not_run_lists[@]}"
name_not_run() {
  local list
  for list in "${not_run_lists[@]}"; do
    if [ -s "$list" ]; then sed 's/^/not run: /' "$list"; fi
  done
}
trap name_not_run EXIT

# Every gui case starts an X server of its own (tests/with_display.sh, or the end-to-end
# harness), gl cases need only EGL: no shared display. A gui case spends much of its time
# waiting for its server, its program's start and the toolkit's events, so on a machine of few
# cores twice as many cases as cores keep them busy.
test_jobs=$(( jobs < 4 ? jobs * 2 : jobs ))
ctest --test-dir build --output-on-failure -j "$test_jobs" --no-tests=error -LE e2e
# The end-to-end cases drive the real program under a window manager. A case that fails its
# first run fails the run: the faults worth finding here (a program that does not end, a page
# that comes back, a crash) show only with cases side by side on a busy machine, which a second
# run alone would hide. A failing case leaves its screenshot in
# build/Testing/Temporary/screenshots, and its output above (with every thread's stack when the
# program did not end).
# Each case has its own X server, root and settings and spends most of its time waiting on the
# program at a typist's pace, so they run as many at once as the other gui cases.
e2e_jobs=${VELMOR_E2E_JOBS:-$test_jobs}
ctest --test-dir build --output-on-failure -j "$e2e_jobs" --no-tests=error -L e2e
ctest --test-dir build-i386 --output-on-failure -j "$test_jobs" --no-tests=error
ctest --test-dir build-tsan-locks --output-on-failure -j "$test_jobs" --no-tests=error -R '^Patterns/(LockAnnotations|MainLoopCallbacks)\.'

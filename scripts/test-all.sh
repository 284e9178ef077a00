#!/usr/bin/env bash
# Installs what is missing, builds Velmor (x86-64 and the i386 core) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# Every include between top-level folders points down the layers (docs/architecture.md).
bash scripts/check-layers.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
# The 32-bit build keeps the engine core 32-bit clean (sizes, pointers, file offsets).
cmake -S . -B build-i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_I386=ON
cmake --build build-i386 -j "$jobs"

# One X server for the whole run: gui tests open real windows on it, gl tests use EGL only.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$jobs" --no-tests=error
ctest --test-dir build-i386 --output-on-failure -j "$jobs" --no-tests=error

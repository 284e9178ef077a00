#!/usr/bin/env bash
# Installs what is missing, builds Velmor and runs its demonstration: the Direct3D 11 layer
# drawing a lit, textured, spinning cube on OpenGL (a window when a display is there, else
# one frame written to out/cube.png), rigid bodies settling in the physics layer, and a flock
# simulated by the script interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target d3d11demo physxdemo sq
mkdir -p out

echo "== Script interpreter: a flock of birds"
build/tools/sq/sq demo/flock.nut 24 60

echo "== Physics layer: a tower of boxes and spheres falling onto the ground"
build/tools/physxdemo/physxdemo 600

echo "== Renderer layer: a lit, textured, spinning cube"
if [ -n "${DISPLAY:-}" ]; then
  build/tools/d3d11demo/d3d11demo --frames 600
fi
build/tools/d3d11demo/d3d11demo --screenshot out/cube.png
echo "one frame written to out/cube.png"

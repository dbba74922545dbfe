#!/usr/bin/env bash
# The main job on the embedded demo data: builds the release configuration and runs the stand-in
# voice assistant against the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target voxlet-host voxlet
host=build/release/tools/voxlet-host/voxlet-host

echo "== playback-queue identifiers of the demo requests, read back =="
"$host" identifiers

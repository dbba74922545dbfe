#!/usr/bin/env bash
# The main job on the embedded demo data: builds the release configuration, writes the demo podcast library,
# runs the stand-in voice assistant against the plug-in on requests that name shows, episodes and stations of
# that library, and runs compactord through a scripted defragmentation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
bin=build/release
echo "== building the release configuration (log in $bin/demo-build.log) =="
mkdir -p "$bin"
if ! { cmake --preset release && cmake --build --preset release -j "$jobs" --target voxlet-host voxlet \
    podcast-library compactord; } >"$bin/demo-build.log" 2>&1; then
    tail -n 40 "$bin/demo-build.log" >&2
    echo "demo: the build failed; the whole log is $bin/demo-build.log" >&2
    exit 1
fi
demo="$bin/demo"

echo "== demo podcast library ($demo) =="
summary=$("$bin/tools/podcast-library/podcast-library" --out "$demo" --summary)
first() { grep -o "$1" <<<"$summary" | head -1 | sed -E 's/.*[:"]([^":]+)"?$/\1/'; }
show=$(first '"shows":\[{"uuid":"[^"]*"')
collection=$(first '"storeCollectionId":[1-9][0-9]*')
track=$(first '"storeTrackId":[1-9][0-9]*')
station=$(first '"stations":\[{"uuid":"[^"]*"')
grep -o '"counts":{[^}]*}' <<<"$summary"

echo "== playback-queue identifiers for show $show and station $station: built, read back, and queued from the library =="
"$bin/tools/voxlet-host/voxlet-host" --container "$demo" identifiers podcastUuid="$show" \
    storeCollectionId="$collection" storeTrackId="$track" stationUuid="$station"

echo "== compactord -d on a scripted volume =="
COMPACTORD_SCENARIO=compactord/scenarios/defer-mid-pass.json "$bin/compactord/compactord" -d 2>/dev/null

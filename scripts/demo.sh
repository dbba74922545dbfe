#!/usr/bin/env bash
# The main job on the embedded demo data: builds the release configuration, writes the demo podcast library,
# runs the stand-in voice assistant against the plug-in (identifiers, a search, play requests sent to a named
# device, a vocabulary sync) on that library, and runs compactord through a scripted defragmentation.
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

host="$bin/tools/voxlet-host/voxlet-host"
scenarios=tools/voxlet-host/scenarios
hostlog="$bin/demo-host.log"
: >"$hostlog"
title=$(grep -o '"shows":\[{"uuid":"[^"]*","title":"[^"]*"' <<<"$summary" | sed -E 's/.*"title":"([^"]*)"$/\1/')
word=$(awk '{print tolower($NF)}' <<<"$title")

echo "== search: shows and stations whose title holds \"$word\" (the plug-in's logs go to $hostlog) =="
"$host" --container "$demo" POBasicPodcastAppSearch query="$word" maxResults=3 acceptPodcastCollections=true \
    acceptPodcastStations=true 2>>"$hostlog"

echo "== play my podcasts on the kitchen speaker, a named device =="
"$host" --container "$demo" --scenario "$scenarios/play-on-named-device.json" \
    --request "$scenarios/play-on-named-device.request.json" POPlayPodcasts 2>>"$hostlog"

echo "== the same request when the kitchen speaker refuses the queue: this device's audio goes there instead =="
"$host" --container "$demo" --scenario "$scenarios/play-on-named-device-fallback.json" \
    --request "$scenarios/play-on-named-device.request.json" POPlayPodcasts 2>>"$hostlog"

echo "== play the show \"$title\" on the kitchen speaker: one playItem per episode, from the library =="
"$host" --container "$demo" --scenario "$scenarios/play-on-named-device.json" POPlayPodcastCollection \
    podcastCollection="{\"class\":\"AssistantPodcastCollection\",\"identifier\":\"x-sampcollection-podcast://device/$show\"}" \
    hashedRouteUIDs='["ZAXStSn0ZCZgEfeJ16DNx8qswjmYjUf5ZeEwAQJ9K5DNlc0="]' startPlaying=true refId=demo-show \
    2>>"$hostlog" >"$bin/demo-show.json"
grep -E '"class"|"call"' "$bin/demo-show.json" | sed -E 's/^ +//'
queue=$(grep -o '"SystemAppPlaybackQueueData": "[^"]*"' "$bin/demo-show.json" | sed -E 's/.*: "([^"]*)"/\1/' | base64 -d)
echo "queue sent: $(grep -c '<string>podcasts://playItem' <<<"$queue") playItem identifiers, the first:"
grep -o -m1 'podcasts://playItem[^<]*' <<<"$queue" | sed 's/&amp;/\&/g'

echo "== vocabulary sync from scratch: the changes offered to the assistant =="
sync=$("$host" --container "$demo" sync 2>>"$hostlog")
grep -E '"validity"|"reset"' <<<"$sync" | sed -E 's/^ +//'
echo "changes: $(grep -c '"postAnchor"' <<<"$sync") (additions $(grep -c '"isDelete": false' <<<"$sync"), deletions $(grep -c '"isDelete": true' <<<"$sync")), final anchor $(grep -o '"anchor": "[0-9]*"$' <<<"$sync" | tail -1 | grep -o '[0-9]*')"

echo "== compactord -d on a scripted volume =="
COMPACTORD_SCENARIO=compactord/scenarios/defer-mid-pass.json "$bin/compactord/compactord" -d 2>/dev/null

echo "== the player engine playing a scripted episode on the virtual clock, with a 200-second sleep timer =="
cmake --build --preset release -j "$jobs" --target player-demo >>"$bin/demo-build.log" 2>&1
"$bin/tools/player-demo/player-demo" --scenario tools/player-demo/scenarios/episode.json --sleep-timer 200

echo "== the library's background processors, run once over the demo library: derived counts and texts =="
cmake --build --preset release -j "$jobs" --target library-processors >>"$bin/demo-build.log" 2>&1
"$bin/tools/library-processors/library-processors" --container "$demo" --shows 5

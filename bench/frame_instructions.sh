#!/bin/sh
# Instructions per steady frame, logic and layout + draw list apart, counted by
# callgrind over FRAMES frames of each main-scene case of quibbix_bench.
# Usage: bench/frame_instructions.sh [BUILD_DIR] [FRAMES]
set -eu
build=${1:-build}
frames=${2:-1000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for case in 3 4 5 6; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$case" --toggle-collect='*measuredFrames*' \
        "$build/quibbix_bench" --measure "$case" "$frames" 2>/dev/null | sed 's/:.*//' > "$out/name"
    callgrind_annotate --inclusive=yes "$out/cg.$case" > "$out/annotated.$case" 2>/dev/null
    for part in logicFrame drawFrame; do
        count=$(grep "SteadyScene::$part" "$out/annotated.$case" | head -1 | awk '{gsub(",", "", $1); print $1}')
        printf '%-44s %-10s %8d instructions a frame\n' "$(cat "$out/name")" "$part" $((count / frames))
    done
done

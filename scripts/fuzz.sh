#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset, clang, in build-fuzz/) and
# runs each for SECONDS (default 60), all at once, one core each:
#   scripts/fuzz.sh [SECONDS] [TARGET...]     targets: scene settings preferences control
#                                             replay leaderboard
# Seeds come from fuzz/corpus/TARGET; what a run learns stays in
# build-fuzz/corpus/TARGET, and a crashing input in build-fuzz/artifacts/.
# Replay one input: build-fuzz/fuzz/fuzz_TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene settings preferences control replay leaderboard)
command -v clang++-14 >/dev/null || { echo "fuzz.sh: needs clang-14 and libclang-rt-14-dev" >&2; exit 1; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-4}"
mkdir -p build-fuzz/artifacts
status=0
pids=()
for target in "${targets[@]}"; do
  dict=fuzz/json.dict
  [ "$target" = control ] && dict=fuzz/control.dict
  mkdir -p "build-fuzz/corpus/$target"
  build-fuzz/fuzz/"fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -dict="$dict" \
    -max_len=65536 -timeout=10 -rss_limit_mb=4096 -artifact_prefix="build-fuzz/artifacts/$target-" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="CRASH (see build-fuzz/$target.log)"; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$target.log" | tail -1)
  echo "$target: ${runs:-?} executions, $result"
done
exit "$status"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each for a
# bounded time (seconds, first argument; 60 by default). Only the targets and
# the libraries they link are built.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
targets=$(for f in fuzz/fuzz_*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCLIENT_FUZZ=ON -DCLIENT_TESTS=OFF -DCLIENT_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target $targets
pids=()
for t in $targets; do
  mkdir -p "build-fuzz/corpus/$t"
  seeds="fuzz/corpus/$t"
  args=("build-fuzz/corpus/$t")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzzing $t for ${SECONDS_EACH}s"
  "build-fuzz/bin/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 "${args[@]}" \
    >"build-fuzz/$t.log" 2>&1 &
  pids+=("$!:$t")
done
failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  t=${entry#*:}
  if wait "$pid"; then
    tail -n 1 "build-fuzz/$t.log"
  else
    echo "fuzzer $t failed:"
    tail -n 60 "build-fuzz/$t.log"
    failed=1
  fi
done
exit "$failed"

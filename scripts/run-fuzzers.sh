#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCLIENT_FUZZ=ON -DCLIENT_TESTS=OFF -DCLIENT_BENCH=OFF
targets=$(for f in fuzz/fuzz_*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi
for t in $targets; do
  cmake --build build-fuzz --target "$t"
  mkdir -p "build-fuzz/corpus/$t"
  seeds="fuzz/corpus/$t"
  args=("build-fuzz/corpus/$t")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzzing $t for ${SECONDS_EACH}s"
  "build-fuzz/bin/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 "${args[@]}"
done

#!/usr/bin/env bash
# Measures the CI budget: runs .ci/run on two cores (taskset -c 0,1), as a
# 2-core machine would, and prints the time of each phase and the whole run.
#   scripts/ci-time.sh          with the user's ccache (a second run of a commit)
#   scripts/ci-time.sh --cold   with an empty ccache (a new machine)
# Run it in a fresh clone to measure what CI measures.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --cold ]; then
  CCACHE_DIR=$(mktemp -d)
  export CCACHE_DIR
  trap 'rm -rf "$CCACHE_DIR"' EXIT
fi
start=$SECONDS
taskset -c 0,1 bash .ci/run 2>&1 | tee /tmp/ci-time.log | grep -E '^(phase times|ccache|ci:)'
echo "whole run: $((SECONDS - start))s on cores 0,1"

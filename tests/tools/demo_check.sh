#!/usr/bin/env bash
# Runs the loopback demo for ten seconds off-screen and checks that each of the four hosts
# got a frame on (nearly) every tick between its first and last frame, all of them good.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${BUILD_DIR:?BUILD_DIR must name the build directory}" && pwd)
seconds=10
tick_ms=20   # TmrFriq of the demo's hosts.ini

stats=$(mktemp -d "${TMPDIR:-/tmp}/tess-demo-check.XXXXXX")
trap 'rm -rf "$stats"' EXIT

# An instance of the check's own (DEMO_INSTANCE, the server's --instance): the demo's
# server holds a one-server lock of its own, beside servers of other tests; and a runtime
# folder of its own (headless, so no display needs the real one).
mkdir -m 700 "$stats/run"
XDG_RUNTIME_DIR=$stats/run DEMO_INSTANCE="demo-check-$$" DEMO_SECONDS=$seconds DEMO_HEADLESS=1 DEMO_STATS_DIR=$stats \
  BUILD_DIR=$build_dir "$source_dir/scripts/demo"

failed=0
for letter in A B C D; do
  file=$stats/host-$letter.txt
  if [ ! -f "$file" ]; then
    echo "host $letter: no summary written"
    failed=1
    continue
  fi
  frames=$(sed -n 's/^frames=//p' "$file")
  bad=$(sed -n 's/^bad=//p' "$file")
  span=$(sed -n 's/^span_ms=//p' "$file")
  gap=$(sed -n 's/^max_gap_ms=//p' "$file")
  ticks=$((span / tick_ms + 1))
  echo "host $letter: $frames frames, $bad bad, ticks between first and last frame $ticks" \
       "(of $((seconds * 1000 / tick_ms)) in the run), largest gap $gap ms"
  if [ "$bad" -ne 0 ]; then
    echo "host $letter: FAILED: $bad bad frames"
    failed=1
  fi
  # The server must have sent to this host for most of the run ...
  if [ "$span" -lt $((seconds * 1000 / 2)) ]; then
    echo "host $letter: FAILED: frames came for only $span ms of the ${seconds} s"
    failed=1
  fi
  # ... and a frame on at least 90% of the ticks in that time.
  if [ $((frames * 10)) -lt $((ticks * 9)) ]; then
    echo "host $letter: FAILED: $frames frames for $ticks ticks"
    failed=1
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer),
# writes their seed corpora and runs each target for a bounded time. Any crash, leak, sanitizer
# report or timeout fails the run, and the input that caused it is printed.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   the targets to run (default: all six)
#   FUZZ_BUILD     build folder (default build-fuzz)
#   FUZZ_JOBS      targets run at the same time (default 1)
#
# The corpus each target grows is kept in $FUZZ_BUILD/corpus/<target>, so a later run goes on
# from there; the seeds are written afresh each time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=${FUZZ_TARGETS:-"fuzz_load fuzz_xml fuzz_config fuzz_roundtrip fuzz_recovery fuzz_clanpacket"}
jobs=${FUZZ_JOBS:-1}

echo "== fuzz build ($build)"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/makecorpus" "$seeds"

# Options per target: the longest input and the seeds. Each target has its corpus folder to
# itself, so it is not read again while the target runs (-reload=0).
max_len() {
  case "$1" in
    fuzz_load) echo 100000 ;;  # past the readers' 64 KiB buffer
    fuzz_roundtrip) echo 200000 ;;
    fuzz_xml) echo 16384 ;;  # the seeds are 2 KB at most; fuzz_load reads XML past the buffer
    fuzz_config) echo 20000 ;;
    fuzz_recovery) echo 200000 ;;  # past a base with one whole layer (130 KB)
    fuzz_clanpacket) echo 16384 ;;  # 32 pages of 512 bytes; the seeds are a few KB
  esac
}
seed_dir() {
  case "$1" in
    fuzz_load) echo "$seeds/load" ;;
    fuzz_roundtrip) echo "$seeds/roundtrip" ;;
    fuzz_xml) echo "$seeds/xml" ;;
    fuzz_config) echo "$seeds/config" ;;
    fuzz_recovery) echo "$seeds/recovery" ;;
    fuzz_clanpacket) echo "$seeds/clanpacket" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local target=$1
  local corpus="$build/corpus/$target"
  local artifacts="$build/artifacts/$target/"
  local log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  rm -f "$artifacts"/*
  local status=0
  "$build/fuzz/$target" "$corpus" "$(seed_dir "$target")" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len="$(max_len "$target")" \
    -print_final_stats=1 -reload=0 -artifact_prefix="$artifacts" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

report() {
  local target=$1
  local log="$build/logs/$target.log"
  local status
  status=$(cat "$log.status")
  local runs
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' || true)
  local artifact
  artifact=$(find "$build/artifacts/$target" -type f 2>/dev/null | head -n 1)
  if [ "$status" -ne 0 ] || [ -n "$artifact" ] ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log"; then
    echo "!! $target FAILED (status $status)"
    grep -nE 'ERROR|runtime error|SUMMARY|property broken|#[0-9]+ 0x' "$log" | head -n 60 || true
    if [ -n "$artifact" ]; then
      echo "-- offending input: $artifact ($(stat -c %s "$artifact") bytes), first 512 bytes:"
      head -c 512 "$artifact" | od -A d -t x1z | head -n 40
      echo "-- base64 (first 768 bytes):"
      head -c 768 "$artifact" | base64
    fi
    echo "-- full log: $log"
    return 1
  fi
  local rate
  rate=$(grep -E '^stat::average_exec_per_sec:' "$log" | awk '{print $2}' || true)
  echo "ok $target: ${runs:-?} executions in ${seconds} s, ${rate:-?} a second" \
    "($(grep -E '^stat::peak_rss_mb:' "$log" | awk '{print $2}' || echo '?') MB peak)"
}

# First the inputs that once broke a target: each must now pass.
echo "== fuzz regressions"
mkdir -p "$build/logs"
for t in $targets; do
  dir="fuzz/regressions/$t"
  [ -d "$dir" ] || continue
  files=$(find "$dir" -type f | sort)
  [ -n "$files" ] || continue
  if ! "$build/fuzz/$t" -timeout=10 -rss_limit_mb=2560 $files >"$build/logs/$t-regressions.log" 2>&1; then
    echo "!! $t fails on a kept regression input"
    grep -nE 'Running:|ERROR|runtime error|SUMMARY|property broken' \
      "$build/logs/$t-regressions.log" | head -n 40
    exit 1
  fi
  echo "ok $t: $(echo "$files" | wc -l) regression inputs"
done

echo "== fuzzing ${seconds} s per target: $targets"
set -- $targets
failed=0
while [ $# -gt 0 ]; do
  batch=()
  for _ in $(seq "$jobs"); do
    [ $# -gt 0 ] || break
    batch+=("$1")
    shift
  done
  for t in "${batch[@]}"; do run_target "$t" & done
  wait
  for t in "${batch[@]}"; do report "$t" || failed=1; done
done
exit "$failed"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (build-fuzz/) and runs each for a bounded time from its committed seed corpus
# (tests/fuzz/corpus/TARGET): the sound decoder, the settings store's stored-integer rules and
# the .reg import checked against a model. New inputs that reach new code collect in
# build-fuzz/corpus/TARGET and are used again by the next run on this machine. A finding
# fails the script and is saved in build-fuzz/findings/; copied into
# tests/fuzz/regressions/TARGET/ it becomes a case of the ordinary suite (fuzz_corpus_tests).
#
# Environment:
#   CADENTIX_FUZZ_SECONDS  how long each target runs (default 45)
#   CADENTIX_FUZZ_JOBS     worker processes per target (default: a fifth of the processors)
#   CADENTIX_FUZZ_TARGETS  which targets (default "sound_decoder stored_integer reg_import")
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

seconds=${CADENTIX_FUZZ_SECONDS:-45}
jobs=${CADENTIX_FUZZ_JOBS:-$(($(nproc) / 5 > 0 ? $(nproc) / 5 : 1))}
targets=${CADENTIX_FUZZ_TARGETS:-sound_decoder stored_integer reg_import}
build="$root/build-fuzz"
findings="$build/findings"
mkdir -p "$build" "$findings"

log="$build/build.log"
echo "Building build-fuzz/ (clang, libFuzzer, address and undefined-behaviour sanitizers)"
fuzzers=()
for target in $targets; do fuzzers+=(--target "fuzz_$target"); done
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCADENTIX_SANITIZE=address,undefined \
  -DCADENTIX_FUZZ=ON -DCADENTIX_WERROR="$werror" && cmake --build "$build" "${fuzzers[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "fuzz.sh: building build-fuzz failed (the output above is in $log)" >&2
  exit 1
fi

symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
# The decoder sends standard error to the null device around each libsndfile call, so the
# sanitizers' reports go to files of their own.
reports="$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan${symbolizer:+:external_symbolizer_path=$symbolizer}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
# The store files of the registry targets, in a folder of this run's own: a memory file system
# keeps their commits quick, and what the targets leave there goes with the folder.
scratch=$(mktemp -d "$([[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/cadentix-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

pids=()
for target in $targets; do
  mkdir -p "$build/corpus/$target"
  echo "Fuzzing $target for ${seconds} s with $jobs workers"
  (cd "$build" && exec "$build/tests/fuzz/fuzz_$target" -fork="$jobs" -max_total_time="$seconds" \
    -max_len=4096 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$build/corpus/$target" "$root/tests/fuzz/corpus/$target" \
    >"$build/fuzz-$target.log" 2>&1) &
  pids+=($!)
done

status=0
set -- $targets
for pid in "${pids[@]}"; do
  target=$1
  shift
  if wait "$pid"; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$build/fuzz-$target.log" | tail -1)
    [[ -z "$runs" ]] && runs=$(grep -oE '^#[0-9]+' "$build/fuzz-$target.log" | tail -1 | tr -d '#')
    echo "$target: ${runs:-?} runs, nothing found"
    continue
  fi
  status=1
  tail -40 "$build/fuzz-$target.log" >&2
  cat "$reports"/* 2>/dev/null >&2 || true
  echo "fuzz.sh: $target found a fault; the input is in $findings/ (its log: $build/fuzz-$target.log)." >&2
  echo "fuzz.sh: copy it into tests/fuzz/regressions/$target/ to keep it as a test case." >&2
done
exit $status

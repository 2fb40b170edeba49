#!/usr/bin/env bash
# Builds the suite with the compiler's sanitizers and runs it headless: AddressSanitizer and
# UndefinedBehaviorSanitizer over every test (build-asan/), ThreadSanitizer over the tests of
# the platform's core (the lock-free device clock among them), the timer, the hand-over to the
# GUI thread and the sound service (build-tsan/). Any report fails its test.
#
# Environment:
#   CADENTIX_SANITIZE_MINUTES  budget for the whole script (default 30); past it the running
#                              stage is stopped and the script fails, saying so
#   CADENTIX_SANITIZE_REPEAT   runs every test this many times, stopping at its first failure
#                              (default 1; races that show once in many runs need more)
#   CADENTIX_SANITIZE_STAGES   which stages to run (default "asan tsan")
#   CADENTIX_SANITIZE_CXX      the compiler (default g++; clang++ works too)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh"

minutes=${CADENTIX_SANITIZE_MINUTES:-30}
repeat=${CADENTIX_SANITIZE_REPEAT:-1}
stages=${CADENTIX_SANITIZE_STAGES:-asan tsan}
deadline=$(($(date +%s) + minutes * 60))

export QT_QPA_PLATFORM=offscreen
export CADENTIX_AUDIO=null
# GCC's runtimes name the frames themselves; clang's want llvm-symbolizer when it is there.
symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
# Leaks count too: a test that leaks fails like one that overruns a buffer.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:abort_on_error=0${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
# The distributions' Qt and libpulse are not instrumented: their locks are invisible to the tool, so
# what their own threads allocate and free (QtDBus's connection thread, a posted event) would read
# as races. Accesses made from those libraries are not checked; every access of ours still is.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/scripts/sanitizers/tsan.supp${symbolizer:+:external_symbolizer_path=$symbolizer}"

# Seconds left of the budget, at least 1 so that timeout always gets a positive figure.
left() {
  local now
  now=$(date +%s)
  echo $((deadline > now ? deadline - now : 1))
}

# within COMMAND...: runs it in what is left of the budget.
within() {
  local status=0
  timeout --kill-after=30 "$(left)" "$@" || status=$?
  if [[ $status -eq 124 || $status -eq 137 ]]; then
    echo "sanitize.sh: the ${minutes}-minute budget ran out during: $*" >&2
  fi
  return $status
}

# configure DIR SANITIZERS: a build of the whole project with the compiler the suite is built
# with everywhere else (GCC), so that whatever builds there builds here; CADENTIX_SANITIZE_CXX
# names another (clang++; the libFuzzer targets have a clang build of their own, fuzz.sh).
# Warnings are the main build's to fail on: here they only go to build.log.
configure() {
  cmake -S "$root" -B "$root/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${CADENTIX_SANITIZE_CXX:-g++}" \
    -DCADENTIX_SANITIZE="$2" -DCADENTIX_WERROR=OFF >/dev/null
}

# build DIR TARGET...: builds quietly into DIR; its output is shown when the build fails.
build() {
  local dir=$1
  shift
  local log="$root/$dir/build.log" targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  echo "Building $dir ${*:-everything}"
  if ! within cmake --build "$root/$dir" "${targets[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "sanitize.sh: building $dir failed (the output above is in $log)" >&2
    return 1
  fi
}

# run_tests DIR: the tests registered in that build folder and below it.
run_tests() {
  within ctest --test-dir "$root/$1" --output-on-failure --timeout 600 -j "$(nproc)" \
    --repeat "until-fail:$repeat"
}

status=0
for stage in $stages; do
  case $stage in
  asan)
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite (build-asan/)"
    configure build-asan "address,undefined"
    build build-asan || { status=1; continue; }
    run_tests build-asan || status=1
    ;;
  tsan)
    echo "== ThreadSanitizer: the platform, timer, hand-over and sound tests (build-tsan/)"
    # Every target of those folders, so a test added there is built before ctest looks for it.
    configure build-tsan thread
    build build-tsan tests/platform/all tests/timer/all tests/sound/all || { status=1; continue; }
    run_tests build-tsan/tests/platform || status=1
    run_tests build-tsan/tests/timer || status=1
    run_tests build-tsan/tests/sound || status=1
    ;;
  *)
    echo "sanitize.sh: unknown stage $stage" >&2
    status=1
    ;;
  esac
done
exit $status

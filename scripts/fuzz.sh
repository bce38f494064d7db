#!/usr/bin/env bash
# Runs every reader's fuzz target (fuzz/) for SECONDS seconds each, default 60:
# built with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, 2 GB of memory and 10 s per input. Each target's corpus grows
# in build-fuzz/corpus/<target>/ from its seeds and regression inputs; an
# input that crashes, leaks, times out or runs out of memory is kept in
# build-fuzz/findings/<target>/ and its report in build-fuzz/logs/<target>.log.
# Prints one line per target and fails when any target found something.
# Leaks of the libraries that this project cannot mend are listed in
# fuzz/lsan.supp. OpenCV decodes images of up to 4 M pixels here (the program
# allows its default of 2^30): a few bytes of a compressed image can declare
# tens of millions of pixels, whose honest decoding and grid outrun the 10 s
# per input under the sanitizers without finding anything new.
# The library roads (the asset-import targets, DICOM) read in the reader
# program, whose end is a refusal and no finding: it gets 3 s without
# progress (an input runs it twice, for the import and the append, within
# the 10 s) and, as the sanitizer's shadow passes any address-space limit,
# the sanitizer's own 2 GB limit (hard_rss_limit_mb).
#
#   scripts/fuzz.sh [SECONDS]
#   SORVANE_FUZZ_JOBS   targets run at a time (default 2)
#   SORVANE_FUZZ_ONLY   the targets to run, separated by blanks (default all)
#   SORVANE_JOBS        build jobs (default every core)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${SORVANE_FUZZ_JOBS:-2}
./scripts/install_deps.sh --tests

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_FUZZ=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_GUI=OFF -DSORVANE_BUILD_BENCH=OFF \
  > /dev/null
cmake --build build-fuzz -j "${SORVANE_JOBS:-$(nproc)}" --target sorvane_fuzz_targets

read -r -a targets <<< "${SORVANE_FUZZ_ONLY:-$(tr '\n' ' ' < build-fuzz/fuzz/targets.txt)}"
mkdir -p build-fuzz/logs build-fuzz/results

# One target: its line goes to build-fuzz/results/<target>.
run_target() {
  local t=$1
  local corpus=build-fuzz/corpus/$t findings=build-fuzz/findings/$t log=build-fuzz/logs/$t.log
  mkdir -p "$corpus" "$findings"
  for inputs in fuzz/corpus/$t fuzz/regressions/$t; do
    if [ -d "$inputs" ]; then cp -n "$inputs"/* "$corpus"/ 2>/dev/null || true; fi
  done
  local status=0
  (cd build-fuzz && LSAN_OPTIONS="suppressions=$PWD/../fuzz/lsan.supp" \
    ASAN_OPTIONS="hard_rss_limit_mb=2048${ASAN_OPTIONS:+:$ASAN_OPTIONS}" SORVANE_READER_TIME_LIMIT=3 \
    SORVANE_READER_MEMORY_LIMIT=2048 \
    OPENCV_IO_MAX_IMAGE_PIXELS=4194304 "./fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -malloc_limit_mb=2048 -timeout=10 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="findings/$t/" "corpus/$t") > "$log" 2>&1 || status=$?
  local runs rate files kb found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$corpus" -type f | wc -l)
  kb=$(du -sk --apparent-size "$corpus" | cut -f1)
  found=$(find "$findings" -type f -newer "$log.start" -printf '%f ' 2>/dev/null || true)
  if [ "$status" -eq 0 ] && [ -z "$found" ]; then
    found="nothing found"
  else
    found="FOUND ${found:-exit status $status} (build-fuzz/logs/$t.log)"
  fi
  printf '%-12s %6s s %8s exec/s %10s runs  corpus %5s files %6s KB  %s\n' "$t" "$seconds" \
    "${rate:-?}" "${runs:-?}" "$files" "$kb" "$found" > "build-fuzz/results/$t"
}

for t in "${targets[@]}"; do
  touch "build-fuzz/logs/$t.log.start"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_target "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  cat "build-fuzz/results/$t"
  grep -q "nothing found" "build-fuzz/results/$t" || failed=1
done
exit $failed

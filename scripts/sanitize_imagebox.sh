#!/usr/bin/env bash
# Builds the image window's refresh-thread test once with ThreadSanitizer and
# once with AddressSanitizer (leak checks on) and runs it under Xvfb: 100
# start/stop/destroy cycles of the refresh thread plus the loop's other tests.
# The camera's capture thread goes through the same two builds: 100
# start/stop cycles with stand-in cameras and the thread's other tests.
# Builds go to build-imagebox-thread/ and build-imagebox-address/.
#   sanitize_imagebox.sh [--build-only] [thread] [address]   (default: both)
# The test command runs the thread half only: its sanitizer build runs both
# programs under AddressSanitizer already.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SORVANE_JOBS:-3}
build_only=false
if [ "${1:-}" = --build-only ]; then
  build_only=true
  shift
fi
here=$(pwd)

kinds=${*:-thread address}
for kind in $kinds; do
  dir=build-imagebox-$kind
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVANE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=$kind -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=$kind -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$kind" > /dev/null
  cmake --build "$dir" --target quorvel_refresh_thread_test camera_test -j "$jobs"
  if $build_only; then
    continue
  fi
  echo "sanitize_imagebox.sh: running under the $kind sanitizer"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ASAN_OPTIONS="detect_leaks=1 halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$here/scripts/sanitize_imagebox.supp" \
    "$here/scripts/run_on_xvfb.sh" -s "-screen 0 1280x1024x24" \
    "$dir/tests/imaging/quorvel_refresh_thread_test"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/scripts/sanitize_camera.tsan.supp" \
  ASAN_OPTIONS="detect_leaks=1 halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$here/scripts/sanitize_imagebox.supp" \
    "$dir/tests/imaging/camera_test" --gtest_filter='CameraCaptureTest.*:-*VideoFile*'
done
if ! $build_only; then
  echo "sanitize_imagebox.sh: clean under ThreadSanitizer and AddressSanitizer"
fi

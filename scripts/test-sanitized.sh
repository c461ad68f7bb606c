#!/usr/bin/env bash
# The engine and settings tests once more, in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (the engine's asserts on,
# as in every build but Release), in build-asan. Any report fails the test
# that caused it. JOBS: build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKONTAKTEI_BUILD_APPS=OFF \
      -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build build-asan -j"${JOBS:-$(nproc)}"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"${JOBS:-$(nproc)}"

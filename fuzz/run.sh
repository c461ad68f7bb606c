#!/usr/bin/env bash
# Builds every fuzz target in build-fuzz (clang 14, libFuzzer, AddressSanitizer,
# the engine's asserts on) and runs each for SECONDS seconds (default 60) on
# a copy of its seeds, fuzz/corpus/<name without fuzz_>/. A finding (a
# crash, a sanitizer report, a failed assert, an input that takes longer than
# 10 s) stops that target, is kept in build-fuzz/findings/ and fails the run
# once every target has had its turn. JOBS: build jobs (default: all cores).
#
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKONTAKTEI_BUILD_FUZZ=ON \
      -DKONTAKTEI_BUILD_APPS=OFF -DKONTAKTEI_BUILD_TESTS=OFF \
      -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14
cmake --build build-fuzz -j"${JOBS:-$(nproc)}"

mkdir -p build-fuzz/findings
failed=()
while read -r name binary; do
    [ -n "$name" ] || continue
    corpus="build-fuzz/corpus/${name#fuzz_}"
    mkdir -p "$corpus"
    seeds="fuzz/corpus/${name#fuzz_}"
    if [ -d "$seeds" ]; then cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
    echo "== $name: ${seconds} s on $(ls "$corpus" | wc -l) inputs"
    if ! "$binary" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/findings/$name-" "$corpus" < /dev/null; then
        failed+=("$name")
    fi
done < build-fuzz/fuzz/targets.txt

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found something in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
    exit 1
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kontaktei in its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build/program
exec ./Kontaktei

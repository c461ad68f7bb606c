#!/usr/bin/env bash
# Installs what is missing, builds, installs Kontaktei into a user prefix
# (${PREFIX:-$HOME/.local}) and starts the installed program. The addresses
# live in the per-user data folder, never in the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
PREFIX="${PREFIX:-$HOME/.local}"
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cmake --install build --prefix "$PREFIX"
exec "$PREFIX/bin/Kontaktei" "$@"

#!/usr/bin/env bash
# Sets up the machine, builds everything into build/ and makes the example
# document program build/example/GUIDE.EXE.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo
echo "Programs are in build/bin/. The example document program was made by:"
echo "  (cd build/example && ../bin/qmbuild /B)"
echo "Read it with:"
echo "  build/example/GUIDE.EXE          (full-screen; F1 keys, Esc leaves)"
echo "  build/example/GUIDE.EXE | less   (as plain text)"

#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -x build/app/velmora ]; then
  exec build/app/velmora "$@"
fi
echo "The engines are built (build/tests/tools/mdbdump FILE dumps a database); the window comes in a later step."

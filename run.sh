#!/usr/bin/env bash
# Sets up, builds and starts Vellaro Converter.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh build
exec build/bin/vellaro "$@"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and describes the bundled sample files.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target smptool
build/default/bin/smptool info samples/*.smp

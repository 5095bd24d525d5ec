#!/usr/bin/env bash
# Set-up of the particle benchmark's reference: LÖVE 11.4 from Debian's `love`
# package (the benchmark runs it beside our particles and prints the ratio). Only
# the benchmark needs it; the product and its set-up never do.
set -euo pipefail
if ! command -v love >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y love; else sudo apt-get install -y love; fi
fi
love --version

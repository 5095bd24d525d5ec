#!/bin/sh
# The whole-game benchmark's outside reference: LÖVE 11.4's empty frame, from
# Debian's "love" package, installed here only (the game never needs it).
set -e
if ! command -v love >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y --no-install-recommends love
  else
    sudo apt-get install -y --no-install-recommends love
  fi
fi
love --version 2>/dev/null || true

#!/bin/sh
# Installs what the recogniser recipe needs from Debian (training only; the program never needs these),
# and the Thai fonts that only training uses, from npm (pinned by package-lock.json; no script of theirs runs).
set -eu
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  python3-torch libopenblas0-pthread libjemalloc2 python3-numpy python3-pil python3-onnx \
  python3-gi python3-gi-cairo python3-cairo gir1.2-pango-1.0 \
  fonts-thai-tlwg fonts-noto-core fonts-arundina fonts-dejavu-core fonts-urw-base35
cd "$(dirname "$0")"
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error

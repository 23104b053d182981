#!/usr/bin/env bash
# Installs what building and testing need. Idempotent: apt runs only when a package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox scrot xdotool
)
# Node.js and npm fetch the pinned fonts; a machine that already has npm keeps its own.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine's unattended upgrades hold the dpkg lock for its first minutes.
    lock_wait=(-o DPkg::Lock::Timeout=900)
    echo "setup: installing ${missing[*]} (waits up to 15 minutes while another apt or dpkg run holds its lock)"
    apt-get "${lock_wait[@]}" update -qq
    apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The pinned fonts. The stamp is written only after a complete `npm ci`, so an interrupted install
# or a changed lock file installs again; otherwise nothing is fetched.
if [ -f resources/package-lock.json ]; then
    stamp=resources/node_modules/.ravquin-installed
    if [ ! -f "$stamp" ] || [ resources/package-lock.json -nt "$stamp" ] || [ resources/package.json -nt "$stamp" ]; then
        (cd resources && npm ci --no-audit --no-fund --ignore-scripts)
        touch "$stamp"
    fi
fi

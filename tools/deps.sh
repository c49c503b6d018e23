#!/usr/bin/env bash
# Checks the Debian packages the build, the tests and the install need. As root it
# installs the missing ones; as anyone else it names them and fails.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git clang libclang-rt-14-dev
    juce-modules-source juce-modules-source-data fst-dev
    nlohmann-json3-dev libfftw3-dev libflac-dev libfreetype-dev libharfbuzz-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth libgl1-mesa-dri
    libebur128-dev sox flac python3 python3-numpy python3-scipy python3-fonttools
    # patch: the mends of JUCE's VST3 wrapper (cmake/patches)
    patch
    libsoxr-dev libzita-convolver-dev
    # Inter: the framework fonts and the artwork's Latin labels; Noto Sans Arabic UI, DejaVu
    # Sans (Hebrew), Droid Sans Fallback (Chinese, Japanese) and Nanum Gothic (Korean; the
    # fallback font holds only a few Hangul syllables): the translated labels and the
    # script fonts.
    fonts-inter fonts-dejavu-core fonts-droid-fallback fonts-noto-ui-core fonts-nanum
)
# Benchmark-only extras, not installed here: calf-plugins (the LV2 delay the hosted TK27
# benchmark runs beside TK27), lsp-plugins-lv2 (the LV2 compressor and limiter the RSQA
# benchmarks run beside RSQA and its soft-clip section) and x42-plugins (the limiter the
# soft-clip section is also reported beside); without them those comparisons are skipped.

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    echo "deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "deps: these Debian packages are missing; install them as root first:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
fi

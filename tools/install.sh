#!/usr/bin/env bash
# Sets up, builds and installs the plug-ins for the user running it:
# VST3 bundles into ~/.vst3, VST2 libraries into ~/.vst, data into the maker's root.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$here/build-release}"
jobs="${CORVANE_JOBS:-$(nproc)}"

"$here/tools/deps.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

if [ -n "${CORVANE_ROOT:-}" ]; then
    root="$CORVANE_ROOT"
elif [ "$(id -u)" -eq 0 ]; then
    root="/opt/Corvane"
else
    root="${XDG_DATA_HOME:-$HOME/.local/share}/Corvane"
fi

mkdir -p "$HOME/.vst3" "$HOME/.vst" "$root"

shopt -s nullglob
for bundle in "$build"/plugins/*/*_artefacts/Release/VST3/*.vst3; do
    rm -rf "$HOME/.vst3/$(basename "$bundle")"
    cp -R "$bundle" "$HOME/.vst3/"
    echo "installed $HOME/.vst3/$(basename "$bundle")"
done
for so in "$build"/plugins/*/*_artefacts/Release/VST/*.so; do
    install -m 755 "$so" "$HOME/.vst/"
    echo "installed $HOME/.vst/$(basename "$so")"
done
if [ -d "$build/maker-root" ]; then
    cp -R "$build/maker-root/." "$root/"
fi
echo "installed data into $root"

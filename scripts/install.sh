#!/usr/bin/env bash
# Sets up, builds and installs Ravquin: VST3 to ~/.vst3, LV2 to ~/.lv2, the app to /usr/local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
build_dir="${RAVQUIN_BUILD_DIR:-build}"
products="$build_dir/Ravquin_artefacts/Release"
bin_dir="${RAVQUIN_BIN_DIR:-/usr/local/bin}"

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin_dir"
rm -rf "$HOME/.vst3/Ravquin.vst3" "$HOME/.lv2/Ravquin.lv2"
cp -r "$products/VST3/Ravquin.vst3" "$HOME/.vst3/"
cp -r "$products/LV2/Ravquin.lv2" "$HOME/.lv2/"
install -m 755 "$products/Standalone/Ravquin" "$bin_dir/Ravquin"
# The embedded fonts' licence; the bundles carry their own copy.
doc_dir="${RAVQUIN_DOC_DIR:-/usr/local/share/doc/ravquin}"
install -D -m 644 "$products/Standalone/OFL.txt" "$doc_dir/OFL.txt"

echo "Installed:"
echo "  VST3        $HOME/.vst3/Ravquin.vst3"
echo "  LV2         $HOME/.lv2/Ravquin.lv2"
echo "  Standalone  $bin_dir/Ravquin"
echo "  Licence     $doc_dir/OFL.txt"

#!/usr/bin/env bash
# Redraws all of Tweelo's artwork: the window background, the icons and the fruit deck.
# Needs qt6-base-dev, cmake, libjpeg-turbo-progs (cjpeg) and fonts-dejavu-core.
# Usage: scripts/make-artwork.sh [BUILD-DIR]   (default /tmp/artwork-build)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-/tmp/artwork-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake -S "$root/scripts/artwork" -B "$build" >/dev/null
cmake --build "$build" -j2 >/dev/null

# Qt's offscreen platform still wants a private runtime folder.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen "$build/tweelo-artwork" "$work/out"

# Baseline JPEGs with full-resolution colour (1x1 sampling), so thin coloured outlines
# stay clean; cards get a little more quality because they are small and seen up close.
while IFS= read -r -d '' ppm; do
    quality=92
    [[ "$ppm" == */resources/* ]] && quality=90
    cjpeg -quality "$quality" -sample 1x1 -optimize -outfile "${ppm%.ppm}.jpg" "$ppm"
    rm "$ppm"
done < <(find "$work/out" -name '*.ppm' -print0)

mkdir -p "$root/resources" "$root/decks/fruit"
cp -R "$work/out/resources/." "$root/resources/"
cp -R "$work/out/decks/fruit/." "$root/decks/fruit/"

python3=/usr/bin/python3
[[ -x "$python3" ]] || python3=python3
"$python3" "$root/scripts/artwork/check_artwork.py" "$root"

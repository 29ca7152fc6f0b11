#!/usr/bin/env bash
# Makes docs/screenshot.png: a game on the sample deck with one pair found and the first card
# of the next turn up. Plays under an X server of its own, so it needs no desktop.
#   scripts/screenshot.sh [path/to/Tweelo]     (default: the release build, built if missing)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tweelo=${1:-$root/build/release/app/Tweelo}
out=$root/docs/screenshot.png
deck=$root/decks/fruit

if [[ ! -x "$tweelo" ]]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release --target Tweelo
fi
tweelo=$(cd "$(dirname "$tweelo")" && pwd)/$(basename "$tweelo")

work=$(mktemp -d)
xvfb_pid="" tweelo_pid=""
cleanup() {
    local pid
    # Waited for, so that a display is free again once this script has ended.
    for pid in $tweelo_pid $xvfb_pid; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$display_fd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
# No session bus: the game needs none, and Qt would otherwise start one of its own.
export DBUS_SESSION_BUS_ADDRESS=disabled:

(cd "$deck" && exec "$tweelo") >"$work/tweelo.log" 2>&1 &
tweelo_pid=$!

wait_for() { # command...: retries for up to 10 s
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    echo "gave up waiting for: $*" >&2
    cat "$work/tweelo.log" >&2
    exit 1
}
main_window() { xdotool search --all --onlyvisible --pid "$tweelo_pid" --name '^Tweelo [?]$' | head -1; }
box_open() { # a window captioned "Tweelo" bigger than Qt's 1x1 helper window of that name
    local w
    for w in $(xdotool search --all --onlyvisible --pid "$tweelo_pid" --name '^Tweelo$'); do
        (($(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p') > 1)) && return 0
    done
    return 1
}
box_closed() { ! box_open; }

wait_for main_window >/dev/null
window=$(main_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
columns=(144 296 440 584) rows=(16 168 320)

cell_x() { echo "${columns[$((($1 - 1) % 4))]}"; }
cell_y() { echo "${rows[$((($1 - 1) / 4))]}"; }
click() { xdotool mousemove --window "$window" $(($(cell_x "$1") + 52)) $(($(cell_y "$1") + 52)) click 1; }
# The upper half of a cell: the message box, in the middle of the screen, never covers it.
crop() {
    import -window root -crop "105x50+$((X + $(cell_x "$1")))+$((Y + $(cell_y "$1")))" +repage "$2"
}
differing_pixels() { compare -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 || true; }
is_back() { crop "$1" "$work/now.png"; (($(differing_pixels "$work/now.png" "$work/back-$1.png" 5%) < 50)); }
turn() { # a b: plays a turn, remembering both faces; true when they were a pair
    click "$1"
    sleep 0.3
    click "$2"
    wait_for box_open
    sleep 0.3
    crop "$1" "$work/face-$1.png"
    crop "$2" "$work/face-$2.png"
    xdotool key Return
    wait_for box_closed
    sleep 0.3
    ! is_back "$1"
}

sleep 0.5
for k in $(seq 12); do crop "$k" "$work/back-$k.png"; done

pair=""
for a in 1 3 5 7 9 11; do
    if turn "$a" $((a + 1)); then pair="$a"; break; fi
done
if [[ -z "$pair" ]]; then
    # Every card has been seen once: look for card 1's partner, likeliest first.
    for b in $(for b in $(seq 2 12); do
        echo "$(differing_pixels "$work/face-1.png" "$work/face-$b.png" 20%) $b"
    done | sort -n | cut -d' ' -f2); do
        if turn 1 "$b"; then pair=1; break; fi
    done
fi
[[ -n "$pair" ]] || { echo "no pair found" >&2; exit 1; }

for k in 12 11 10 9 8 7 6 5 4 3 2 1; do
    if is_back "$k"; then click "$k"; break; fi
done
sleep 0.5

mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$out"
echo "wrote $out"

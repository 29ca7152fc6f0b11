#!/usr/bin/env bash
# Start-up of Tweelo against two floors built in the same tree: an empty Qt window of the same
# size, and the same window with Tweelo's two captioned buttons (the text floor: what any window
# that shows text pays for fonts before its first frame). Time from exec to the first whole
# frame on the screen, and peak RSS. All run under a private Xvfb in the same controlled
# environment, in turn, RUNS times each (default 20); the medians are printed, and on the last
# line Tweelo's median frame time over the text floor's as `ratio X.XX`.
#
#   scripts/startup.sh [RUNS]
#
# Variables: BUILD_DIR (default build/bench, made with `cmake --preset bench`), DECK (default
# decks/fruit), TWEELO, BARE and BUTTONS (other programs to compare, for experiments), KEEP_LOG=1 keeps
# the per-run lines in $BUILD_DIR/startup-runs.txt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
build=${BUILD_DIR:-$root/build/bench}
deck=${DECK:-$root/decks/fruit}
[[ "$deck" = /* ]] || deck="$root/$deck"

# What the measurement itself needs besides the build: the X server and the DAMAGE headers.
missing=()
for package in xvfb libx11-dev libxdamage-dev; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -z "${TWEELO:-}" || -z "${BARE:-}" ]]; then
    if [[ "$build" == "$root/build/bench" ]]; then
        (cd "$root" && cmake --preset bench >/dev/null)
    fi
    cmake --build "$build" -j "$(nproc)" \
        --target Tweelo tweelo_bare_window tweelo_bare_buttons tweelo_launch >/dev/null
fi
tweelo=${TWEELO:-$build/app/Tweelo}
bare=${BARE:-$build/bench/tweelo_bare_window}
buttons=${BUTTONS:-$build/bench/tweelo_bare_buttons}
launch=$build/bench/tweelo_launch

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private server: -displayfd picks a free display number and tells it once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

# The same environment for both programs, and nothing from the caller's: no session bus, no
# accessibility bridge, no desktop theme, no user configuration. HOME is kept between runs so
# that whatever caches Qt or fontconfig write there are warm for every measured run.
home="$build/startup-home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
run_env=(env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
    QT_ACCESSIBILITY=0 QT_QPA_PLATFORM=xcb)

measure() { # program -> "first frame maxrss cpu hwm", and its plugins in $work/plugins
    local line
    line=$(cd "$deck" && "${run_env[@]}" "$launch" -- "$1" 2>>"$work/stderr") || {
        echo "run of $1 failed: $line" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    tr ' ' '\n' <<<"$line" | sed -n 's/^plugins=//p' >"$work/plugins"
    tr ' ' '\n' <<<"$line" | awk -F= '{v[$1] = $2} END {
        print v["first_ms"], v["frame_ms"], v["maxrss_kib"], v["cpu_ms"], v["hwm_kib"] }'
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
# One run of each, not counted: the first start of a program after a build pays for the disk.
measure "$tweelo" >/dev/null
measure "$bare" >/dev/null
measure "$buttons" >/dev/null

: >"$work/tweelo" && : >"$work/bare" && : >"$work/buttons"
run_one() { # name
    case $1 in
    tweelo)
        measure "$tweelo" >>"$work/tweelo"
        cp "$work/plugins" "$work/tweelo-plugins"
        ;;
    bare) measure "$bare" >>"$work/bare" ;;
    buttons) measure "$buttons" >>"$work/buttons" ;;
    esac
}
order=(tweelo bare buttons)
for ((i = 0; i < runs; i++)); do
    # Rotate which goes first, so that none always follows another.
    for ((j = 0; j < 3; j++)); do
        run_one "${order[(i + j) % 3]}"
    done
done
if [[ "${KEEP_LOG:-}" == 1 ]]; then
    paste "$work/tweelo" "$work/bare" "$work/buttons" >"$build/startup-runs.txt"
fi

median() { # column file
    awk -v c="$1" '{print $c}' "$2" | sort -g | awk '{v[NR]=$1} END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
least() { # column file
    awk -v c="$1" '{print $c}' "$2" | sort -g | head -n1
}

t_first=$(median 1 "$work/tweelo") t_frame=$(median 2 "$work/tweelo") t_rss=$(median 3 "$work/tweelo")
b_first=$(median 1 "$work/bare") b_frame=$(median 2 "$work/bare") b_rss=$(median 3 "$work/bare")
t_cpu=$(median 4 "$work/tweelo") b_cpu=$(median 4 "$work/bare")
t_hwm=$(median 5 "$work/tweelo") b_hwm=$(median 5 "$work/bare")
t_min=$(least 2 "$work/tweelo") b_min=$(least 2 "$work/bare")
w_first=$(median 1 "$work/buttons") w_frame=$(median 2 "$work/buttons") w_rss=$(median 3 "$work/buttons")
w_cpu=$(median 4 "$work/buttons") w_min=$(least 2 "$work/buttons") w_hwm=$(median 5 "$work/buttons")
model=$(lscpu | sed -n 's/^Model name: *//p' | head -n1)

echo "machine: $model, $(nproc) cores; Xvfb 1280x1024x24; $runs runs each, in turn"
echo "deck: $deck; load average before: $load_before"
printf '%-12s %12s %12s %12s %14s %12s\n' "medians" "first paint" "whole frame" "peak RSS" "CPU to frame" "fastest frame"
row() { # name first frame rss cpu fastest
    printf '%-12s %9.2f ms %9.2f ms %8.1f MiB %11.2f ms %9.2f ms\n' "$1" "$2" "$3" \
        "$(awk -v k="$4" 'BEGIN {print k / 1024}')" "$5" "$6"
}
row Tweelo "$t_first" "$t_frame" "$t_rss" "$t_cpu" "$t_min"
row "bare window" "$b_first" "$b_frame" "$b_rss" "$b_cpu" "$b_min"
row "+ 2 buttons" "$w_first" "$w_frame" "$w_rss" "$w_cpu" "$w_min"
echo "Qt plugins in Tweelo at its first frame: $(sed 's/,/, /g' "$work/tweelo-plugins")"
awk -v t="$t_hwm" -v b="$b_hwm" -v w="$w_hwm" 'BEGIN {
    printf "peak RSS at the first frame: Tweelo %.1f MiB, bare window %.1f MiB, with two buttons %.1f MiB\n",
        t / 1024, b / 1024, w / 1024 }'
# The empty window: how far the program is from a window that draws nothing.
awk -v t="$t_frame" -v b="$b_frame" -v c="$t_cpu" -v d="$b_cpu" -v f="$t_min" -v g="$b_min" \
    -v r="$t_rss" -v q="$b_rss" -v w="$w_frame" 'BEGIN {
    printf "floor 1, the bare window: Tweelo over it %.2f (CPU %.2f, fastest runs %.2f), peak RSS %+.1f MiB; the window with two buttons over it %.2f\n",
        t / b, c / d, f / g, (r - q) / 1024, w / b }'
# The text floor: the same window with Tweelo's two buttons, which pays for the font database
# as Tweelo must. The targets are against this one.
awk -v t="$t_frame" -v w="$w_frame" -v c="$t_cpu" -v d="$w_cpu" -v f="$t_min" -v g="$w_min" \
    -v r="$t_rss" -v q="$w_rss" 'BEGIN {
    d_rss = (r - q) / 1024
    printf "floor 2, the window with two buttons: Tweelo over it %.2f (CPU %.2f, fastest runs %.2f), peak RSS %+.1f MiB\n",
        t / w, c / d, f / g, d_rss
    printf "peak RSS over the text floor: target <= +3 MiB: %s\n", d_rss <= 3 ? "met" : "NOT MET"
    printf "first frame over the text floor: target <= 1.10: %s\n", t / w <= 1.10 ? "met" : "NOT MET"
    printf "ratio %.2f\n", t / w }'

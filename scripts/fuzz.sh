#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for SECONDS, one after the
# other. Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 30 seconds, every target)
#
# Each target starts from its committed corpus (fuzz/corpus/<target>, read only) and a working
# corpus in build/fuzz/corpus/<target> that grows from run to run. A crash, a hang of more than
# 10 s, or more than 2 GB of memory saves the input under build/fuzz/artifacts/<target>/ and
# makes the script exit non-zero once every target has run.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
build=build/fuzz

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target fuzzers || exit 1

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

# Stop at the first report, as a crash would; leaks count as findings too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen

failed=()
summary=()
for target in "${targets[@]}"; do
    binary=$build/fuzz/$target
    if [[ ! -x $binary ]]; then
        echo "fuzz.sh: no binary for $target" >&2
        failed+=("$target")
        continue
    fi
    work=$build/corpus/$target
    artifacts=$build/artifacts/$target
    log=$build/logs/$target.log
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    seeds=()
    [[ -d fuzz/corpus/$target ]] && seeds=("fuzz/corpus/$target")
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048
             -print_final_stats=1 -artifact_prefix="$artifacts/")
    [[ -f fuzz/$target.dict ]] && options+=(-dict="fuzz/$target.dict")

    echo "== $target for ${seconds}s"
    "$binary" "${options[@]}" "$work" "${seeds[@]}" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [[ $status -ne 0 ]]; then
        failed+=("$target")
        summary+=("$target: FAILED (exit $status) after ${runs:-?} runs; see $log and $artifacts/")
        grep -E 'ERROR|SUMMARY|Test unit written|runtime error|deadly signal|timeout' "$log" | head -20
    else
        summary+=("$target: ${runs:-?} runs in ${seconds}s, no finding")
    fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -ne 0 ]]; then
    echo "fuzz.sh: findings in ${failed[*]}; replay one with: $build/fuzz/<target> <file>" >&2
    exit 1
fi

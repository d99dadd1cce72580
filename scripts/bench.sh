#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench) and runs them all headless; prints every
# figure with its target and ratio. --quick measures idle CPU (plain, and with ten watched
# processes, and reading the idle time) over 10 s instead of 60 s. --only
# handover|watches|idle|policy (repeatable) builds and runs just those measurements of
# bench/startup.py. The policy figures compare with the commit before policies ($TOVIK_BENCH_BASE),
# built once in build-bench-base.
# Benchmarks compare against baselines taken in the same run; a busy machine skews the
# absolute figures, so run it on a quiet one.
set -euo pipefail
cd "$(dirname "$0")/.."

idle_seconds=60
only=()
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) idle_seconds=10 ;;
    --only)
        case "${2:-}" in handover | watches | idle | policy) only+=("$2") ;; *)
            echo "--only takes handover, watches, idle or policy" >&2
            exit 2
            ;;
        esac
        shift
        ;;
    *)
        echo "usage: $0 [--quick] [--only handover|watches|idle|policy]..." >&2
        exit 2
        ;;
    esac
    shift
done

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVIK_BUILD_BENCH=ON \
    -DTOVIK_BUILD_TESTS=OFF >/dev/null
targets=()
for part in "${only[@]}"; do
    case "$part" in
    handover) targets+=(tovik bench_startup_tovik) ;;
    watches) targets+=(bench_watch) ;;
    idle) targets+=(bench_idle) ;;
    policy) targets+=(bench_startup_tovik) ;;
    esac
done
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build" --target "${targets[@]}"
else
    cmake --build "$build"
fi

# Tovik as it was before policies, for start-up and idle CPU side by side.
base_ref="${TOVIK_BENCH_BASE:-2681059}"
base=build-bench-base
if [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" policy "* ]]; then
    if [ "$(cat "$base/ref" 2>/dev/null)" != "$(git rev-parse "$base_ref")" ]; then
        rm -rf "$base"
        mkdir -p "$base/src"
        git archive "$base_ref" | tar -x -C "$base/src"
        git rev-parse "$base_ref" >"$base/ref"
    fi
    # Today's harness on both builds.
    cp bench/firstpaintquit.h bench/bench_startup_tovik.cpp "$base/src/bench/"
    cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTOVIK_BUILD_BENCH=ON -DTOVIK_BUILD_TESTS=OFF >/dev/null
    cmake --build "$base/build" --target bench_startup_tovik
fi

results="$build/results"
rm -rf "$results"
mkdir -p "$results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
export QT_QPA_PLATFORM=offscreen
# No session bus: Qt must not start a dbus-launch that outlives the run.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"
# Nor the system bus: nothing started here may reach the real power requests.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/no-system-bus"
export XDG_RUNTIME_DIR="$scratch"

only_args=()
for part in "${only[@]}"; do only_args+=(--only "$part"); done
if [ ${#only[@]} -eq 0 ]; then
    for exe in "$build"/bench_*; do
        name=$(basename "$exe")
        # Not Google Benchmark programs: startup.py runs them.
        case "$name" in bench_startup_* | bench_watch | bench_idle) continue ;; esac
        [ -x "$exe" ] && [ -f "$exe" ] || continue
        echo "=== $name"
        "$exe" --benchmark_out="$results/$name.json" --benchmark_out_format=json
    done
fi

echo "=== start-up, idle, hand-over, watched processes and idle readings"
/usr/bin/python3 bench/startup.py --build "$build" --base-build "$base/build" --runs 15 --idle-seconds "$idle_seconds" \
    "${only_args[@]}" --out "$results/startup.json" >/dev/null

echo
/usr/bin/python3 bench/summarize.py "$results" | tee "$results/summary.md"

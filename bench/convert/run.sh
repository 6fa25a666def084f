#!/usr/bin/env bash
# The conversion benchmark: generates the 600,000-range source once, then measures side by side,
# in interleaved rounds pinned to the same cores, velmora-convert, the same bytes written with
# dd conv=fsync and SQLite's bulk insert of the same rows with an index on StartIPNum, and
# prints the ratios; then the scale: sources of 60 k, 600 k, 6 M and 18 M ranges, each
# converted in turn, with the time per range and the peak memory. Everything is written to
# ${TMPDIR:-/tmp}, one disk. Not part of the test command.
#
#   bench/convert/run.sh [BUILD_DIR] [RUNS] [SCALE_RUNS]      (default: build, 10, 3; 0 = no scale)
#   VELMORA_BENCH_CPUS=2,3 pins the runs to those cores (the default).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-10}
scale_runs=${3:-3}
cpus=${VELMORA_BENCH_CPUS:-2,3}
bin="$build/bin"
for program in velmora-convert velmora-gensource velmora-check velmora-lookup bench_convert qelIP.tpl; do
  if [[ ! -e "$bin/$program" ]]; then
    echo "run.sh: $bin/$program is missing; build first: cmake --build $build" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bin/velmora-gensource" --ranges 600000 "$work/600000.dat" >/dev/null
echo "pinned to cores $cpus"
taskset -c "$cpus" "$bin/bench_convert" "$work/600000.dat" --runs "$runs"
if ((scale_runs > 0)); then
  echo
  sources=()
  for ranges in 60000 600000 6000000 18000000; do
    [[ -e "$work/$ranges.dat" ]] || "$bin/velmora-gensource" --ranges "$ranges" "$work/$ranges.dat" >/dev/null
    sources+=("$work/$ranges.dat")
  done
  taskset -c "$cpus" "$bin/bench_convert" --scale "${sources[@]}" --runs "$scale_runs"
fi

#!/usr/bin/env bash
# The conversion benchmark: generates the 600,000-range source once, then converts it with
# velmora-convert as a process, side by side with the same conversion without IPTABLE's index,
# decoding alone, writing alone and SQLite's bulk insert of the same rows, looks up 10,000
# addresses in the result with velmora-lookup, and prints the figures. Not part of the test
# command.
#
#   bench/convert/run.sh [BUILD_DIR] [RUNS]      (default: build, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
bin="$build/bin"
for program in velmora-convert velmora-gensource velmora-check velmora-lookup bench_convert qelIP.tpl; do
  if [[ ! -e "$bin/$program" ]]; then
    echo "run.sh: $bin/$program is missing; build first: cmake --build $build" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-convert.XXXXXX")
trap 'rm -rf "$work"' EXIT
source_file="$work/source.dat"
"$bin/velmora-gensource" "$source_file" >/dev/null
"$bin/bench_convert" "$source_file" --runs "$runs"

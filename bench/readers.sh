#!/usr/bin/env bash
# Times the page readers against Python's re on the same patterns and inputs, and prints
# the table: bench/readers.sh BUILD_DIR [--sizes MB,MB,...] [--timeout SECONDS]
# BUILD_DIR holds a build of bench_readers (cmake --build BUILD_DIR --target bench_readers).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: bench/readers.sh BUILD_DIR [--sizes MB,...] [--timeout S]" >&2; exit 2; }
build=$1
shift
program="$build/bench/bench_readers"
[ -x "$program" ] || { echo "no $program: build the target bench_readers first" >&2; exit 1; }
timeout=10
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout=$2; options+=("$1" "$2"); shift 2 ;;
    --sizes) options+=("$1" "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
"$program" --inputs "$inputs" "${options[@]}" >"$inputs/pixhaven.tsv"
python3 "$here/readers_re.py" "$inputs" "$inputs/pixhaven.tsv" --timeout "$timeout"

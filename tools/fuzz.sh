#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer) in
# build-fuzz/ and runs each for a bounded time on its seed corpus.
#   tools/fuzz.sh                   every target, 20 seconds each
#   tools/fuzz.sh SECONDS [NAME...] the given time; only the named targets (fitname, ...)
# New inputs found go to a scratch folder, not into the repository's corpus; an input
# that breaks a target is kept as build-fuzz/findings/<name>-crash-... and ends the run
# with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh"
install_missing "${packages[@]}" "${fuzz_packages[@]}"

seconds=${1:-20}
[ $# -gt 0 ] && shift
dir="$root/build-fuzz"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in "$root"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name#fuzz_}")
  done
fi

export CC=clang CXX=clang++
configure "$dir" -DPIXHAVEN_FUZZ=ON
cmake --build "$dir" -j"$(nproc)" --target "${names[@]/#/fuzz_}"

mkdir -p "$dir/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for name in "${names[@]}"; do
  echo "== fuzz_$name: $seconds s"
  mkdir -p "$scratch/$name"
  if ! "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/findings/$name-" \
      "$scratch/$name" "$root/tests/fuzz/corpus/$name" 2>"$scratch/$name.log"; then
    tail -n 40 "$scratch/$name.log" >&2
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$scratch/$name.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $dir/findings)" >&2
  exit 1
fi

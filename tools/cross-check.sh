#!/usr/bin/env bash
# Compiles every source of src/ for another architecture (64-bit ARM), syntax only, so
# that nothing in the program leans on the build machine's processor.
#   tools/cross-check.sh [TARGET]   aarch64-linux-gnu unless told
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/setup.sh"
install_missing clang "${cross_packages[@]}"

target=${1:-aarch64-linux-gnu}
qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
flags=(--target="$target" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -DQT_NO_KEYWORDS
  -DPIXHAVEN_UPDATE_PUBLIC_KEY=\"\" -DPIXHAVEN_VERSION=\"0\"
  -I"$root/src" -I"$qt")
for module in QtCore QtGui QtWidgets QtNetwork QtSql; do
  flags+=(-I"$qt/$module")
done
# libcurl's headers sit in the build machine's own folder, beside its system headers;
# they are the same for every 64-bit target, and only they are taken from there.
curl_headers=$(mktemp -d)
trap 'rm -rf "$curl_headers"' EXIT
ln -s "$(pkg-config --variable=includedir libcurl)/curl" "$curl_headers/curl"
flags+=(-I"$curl_headers")
status=0
while IFS= read -r source; do
  clang++ "${flags[@]}" "$source" || { echo "does not compile for $target: $source" >&2; status=1; }
done < <(find "$root/src" -name '*.cpp' | sort)
[ $status -eq 0 ] && echo "Every source of src/ compiles for $target."
exit $status

#!/usr/bin/env bash
# Checks that the folders of src/ include only folders below them:
#   base < http < site < db < run < settings < app, cli
# A folder may include its own headers and any folder listed before it.
set -euo pipefail
src=$(cd "$(dirname "$0")/../src" && pwd)
order=(base http site db run settings)
rank() {
  case $1 in
    app | cli) echo 6 ;;
    *) for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
       echo 99 ;;
  esac
}
status=0
while IFS=: read -r file _ include; do
  folder=${file#"$src"/}; folder=${folder%%/*}
  target=$(sed -E 's/^#include "([^"/]+)\/.*/\1/' <<<"$include")
  [ "$target" = "$include" ] && continue # a header of the file's own folder
  if [ "$target" = "$folder" ]; then continue; fi
  if [ "$(rank "$target")" -ge "$(rank "$folder")" ]; then
    echo "$file includes $target/, which is not below $folder/" >&2
    status=1
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$src" | sed -E 's/^([^:]+):[0-9]+:/\1::/')
[ $status -eq 0 ] && echo "Every folder of src/ includes only folders below it."
exit $status

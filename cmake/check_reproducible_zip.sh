#!/usr/bin/env bash
# Checks that the Windows release is reproducible: builds the windows-zip
# preset in two fresh clones of the commit checked out here (not the changes
# made since), one after the other, in folders of different names and depths,
# with different time zones and umasks, and compares both programs, the zip and
# SHA256SUMS byte for byte. Needs no network.
#
#   cmake/check_reproducible_zip.sh
#
# Exits 0 when both builds agree and SHA256SUMS matches the zip, 1 otherwise
# (a build that fails prints its log).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cfgrenum-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# build FOLDER TZ UMASK: a fresh clone in FOLDER, built there.
build() {
  local folder=$1
  mkdir -p "$(dirname "$folder")"
  (umask "$3" && git clone --quiet --no-hardlinks "$repo" "$folder" && cd "$folder" &&
    TZ=$2 CMAKE_BUILD_PARALLEL_LEVEL=2 cmake --workflow --preset windows-zip \
      >"$scratch/build.log" 2>&1) ||
    { cat "$scratch/build.log" >&2 && return 1; }
}

first=$scratch/a
second=$scratch/second/clone/in/a/deeper/folder
echo "Building $(git -C "$repo" rev-parse --short HEAD) twice with the windows-zip preset ..."
build "$first" UTC0 022
build "$second" '<+14>-14' 077

programs=(cfgrenum.exe cfgrenum-preview.exe)
cd "$first/build/windows-zip"
same=true
for name in "${programs[@]}" cfgrenum-*-win64.zip SHA256SUMS; do
  if cmp "$name" "$second/build/windows-zip/$name"; then echo "same: $name"; else same=false; fi
done
if [[ $same != true ]]; then
  echo "check_reproducible_zip: the two builds differ" >&2
  exit 1
fi
# SHA256SUMS holds the zip and each file in it, as it unpacks.
mkdir "$scratch/unpacked"
cp SHA256SUMS cfgrenum-*-win64.zip "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf cfgrenum-*-win64.zip && sha256sum --check --quiet SHA256SUMS) ||
  { echo "check_reproducible_zip: SHA256SUMS does not match the zip" >&2 && exit 1; }
# SHA256SUMS, checked against the zip above, lists each program as it was built.
for name in "${programs[@]}"; do
  line="$(sha256sum < "$name" | cut -d' ' -f1)  $(basename cfgrenum-*-win64.zip .zip)/$name"
  grep -qxF "$line" SHA256SUMS ||
    { echo "check_reproducible_zip: the zip does not hold $name as built" >&2 && exit 1; }
done
echo "Both builds gave the same bytes:"
cat SHA256SUMS

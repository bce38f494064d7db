#!/bin/sh
# The sample data in the repository is what the generator makes now, and the
# generator makes the same files at every run. It runs twice into fresh
# folders:
#  - the two runs must give identical files (on one machine the software
#    renderer draws the same frames every time);
#  - each run must have the committed data's file names, and every file not
#    drawn through OpenGL (the primitives as the writers write them, and the
#    settings.txt of the fringe set) must equal the committed one byte for
#    byte;
#  - the files drawn through OpenGL (the virtual scanner's images and the
#    scans made from them) are compared with the committed ones only as far
#    as another machine reproduces them: Mesa's software renderer generates
#    its code for the CPU it runs on (FMA and vector widths), so a pixel or a
#    point may differ by a rounding there with nothing at fault. An image
#    must have the same size and a mean absolute difference under 1% of full
#    scale (a fringe pattern one pixel off gives 8%); a scan must have its
#    vertex count within 3%.
#   check_sample_data.sh GENERATOR SAMPLES_FOLDER
set -u
generator=$1 samples=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-sample-check.XXXXXX") || exit 2
trap 'rm -rf "$out"' EXIT
status=0
fail() {
  echo "$*" >&2
  status=1
}

# The models the generator scans with the virtual scanner (tools/
# make_samples.cpp); every other model is a primitive.
scans=" ScannedCup.ply 3Dface_c.obj apple_0.asc mech_0.xyz "

# The vertex count of a model file the scanner's writers wrote.
vertices() {
  case $1 in
    *.ply) sed -n 's/^element vertex \([0-9]*\).*/\1/p' "$1" | head -n 1 ;;
    *.obj) grep -c '^v ' "$1" ;;
    *) grep -c '^ *[-+0-9.]' "$1" ;;  # a point per line
  esac
}

# The mean absolute difference of two grey images, as a fraction of full
# scale (ImageMagick prints "absolute (fraction)").
mean_difference() {
  compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# A file of a run against the committed one, by what it is.
compare_file() {
  made=$1 committed=$2 name=${1##*/}
  case $made in
    */fringe_images/*.bmp)
      size=$(identify -format '%w x %h' "$made") size_committed=$(identify -format '%w x %h' "$committed")
      if [ "$size" != "$size_committed" ]; then
        fail "$name: $size, committed $size_committed"
        return
      fi
      difference=$(mean_difference "$made" "$committed")
      awk -v d="$difference" 'BEGIN { exit !(d != "" && d + 0 < 0.01) }' ||
        fail "$name: mean absolute difference ${difference:-unknown} of full scale (at most 0.01)"
      ;;
    *)
      case $scans in
        *" $name "*)
          n=$(vertices "$made") n_committed=$(vertices "$committed")
          awk -v n="$n" -v c="$n_committed" \
            'BEGIN { d = n - c; if (d < 0) d = -d; exit !(c > 0 && d <= 0.03 * c) }' ||
            fail "$name: $n vertices, committed $n_committed (at most 3% apart)"
          ;;
        *) cmp -s "$made" "$committed" || fail "$name differs from the committed one" ;;
      esac
      ;;
  esac
}

for run in 1 2; do
  "$generator" "$out/$run" > "$out/$run.log" 2>&1 || { cat "$out/$run.log"; exit 1; }
done
for part in models fringe_images; do
  diff -r "$out/1/$part" "$out/2/$part" > /dev/null ||
    fail "two runs of the generator differ in $part: $(diff -rq "$out/1/$part" "$out/2/$part")"
  (cd "$out/1/$part" && find . -type f | sort) > "$out/made.txt"
  (cd "$samples/$part" && find . -type f | sort) > "$out/committed.txt"
  diff "$out/made.txt" "$out/committed.txt" > /dev/null ||
    fail "the files of $part differ from the committed ones (<: made, >: committed):
$(diff "$out/made.txt" "$out/committed.txt" | grep '^[<>]')"
  while IFS= read -r file; do
    [ -f "$samples/$part/$file" ] && compare_file "$out/1/$part/$file" "$samples/$part/$file"
  done < "$out/made.txt"
done
[ "$status" -eq 0 ] ||
  echo "data/Samples is not what tools/make_samples.cpp makes (where the committed data is behind, scripts/make_samples.sh makes it again)" >&2
exit "$status"

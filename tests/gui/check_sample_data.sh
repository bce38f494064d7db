#!/bin/sh
# The sample data in the repository is what the generator makes now, and
# the generator makes the same files at every run: it runs twice into fresh
# folders, and each file of both runs must equal the committed one.
#   check_sample_data.sh GENERATOR SAMPLES_FOLDER
set -u
generator=$1 samples=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-sample-check.XXXXXX") || exit 2
trap 'rm -rf "$out"' EXIT
status=0
for run in 1 2; do
  "$generator" "$out/$run" > "$out/$run.log" 2>&1 || { cat "$out/$run.log"; exit 1; }
  for part in models fringe_images; do
    diff -r "$out/$run/$part" "$samples/$part" || status=1
  done
done
[ "$status" -eq 0 ] ||
  echo "data/Samples differs from what tools/make_samples.cpp makes: scripts/make_samples.sh makes it again" >&2
exit "$status"

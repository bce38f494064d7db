# Read (with `.`) by the A/B scripts that wrap scripts/ab_bench.sh, with
# `new` set to their default newer binary: takes the older binary, the
# newer one when given and --callgrind from the arguments into old, new and
# callgrind (1 or 0), and leaves the rest (ab_bench.sh's options) in "$@".
old=${1:?old benchmark binary}
shift
case "${1:-}" in -*|"") ;; *) new=$1; shift ;; esac
callgrind=0
for a in "$@"; do
  shift
  if [ "$a" = --callgrind ]; then callgrind=1; else set -- "$@" "$a"; fi
done

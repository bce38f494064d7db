#!/bin/sh
# Runs a command on a virtual X server of its own, then stops the server.
#   run_on_xvfb.sh [-s "server arguments"] command [arguments...]
# Xvfb takes the first free display itself (-displayfd, under its lock file),
# so tests started side by side never pick the same display, as `xvfb-run -a`
# could when two of them probed at once. The server does not reset when its
# last client leaves (-noreset): a test that closes its connection and opens
# the next one at once could otherwise be refused while the server resets.
# The command's exit status is ours.
set -u
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;  # accepted for xvfb-run's callers: a free display is always taken
    -s) server_args="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "run_on_xvfb.sh: no command" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") || exit 2
server=
stop() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM
trap 'stop; exit 130' INT
trap 'stop; exit 129' HUP

mkfifo "$dir/display" || { rm -rf "$dir"; exit 2; }
# shellcheck disable=SC2086  # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$dir/display" 2>"$dir/log" &
server=$!
# The server writes its display number once it accepts connections; if it
# dies first, the pipe closes and the line stays empty.
read -r display <"$dir/display" || display=
if [ -z "$display" ]; then
  echo "run_on_xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  stop
  exit 2
fi
DISPLAY=":$display" "$@"
status=$?
stop
exit "$status"

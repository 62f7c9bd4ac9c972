# Shared by the shell tests that run ktool viewer against ktool log send.
# Source it with the path of ktool in $ktool; it gives a temporary folder
# $dir, fail MESSAGE, start_viewer OPTIONS... (sets $endpoint) and
# finish_viewer. The viewer's records go to $dir/out, its messages to $dir/err.
dir=$(mktemp -d)
viewer=
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- viewer output"; cat "$dir/out"
  echo "--- viewer messages"; cat "$dir/err"
  exit 1
}
start_viewer() {
  : >"$dir/out"
  : >"$dir/err"
  "$ktool" viewer --bind 'tcp://127.0.0.1:*' --timeout 30 "$@" >"$dir/out" 2>"$dir/err" &
  viewer=$!
  endpoint=
  for _ in $(seq 100); do
    endpoint=$(sed -n 's/^ktool viewer: listening on //p' "$dir/err")
    [ -n "$endpoint" ] && return
    sleep 0.1
  done
  fail "the viewer did not say where it listens"
}
finish_viewer() {
  wait "$viewer" || fail "viewer exit code $?"
  viewer=
}

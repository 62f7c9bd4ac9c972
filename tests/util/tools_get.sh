#!/bin/sh
# ktool get against Python's http.server on 127.0.0.1: the body into a file
# or onto standard output, the final line, the exit codes; on a pipe nothing
# but that line.
set -u
ktool=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillon-get.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
. "$(dirname "$0")/../http_harness.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$dir/www"
head -c 300000 /dev/urandom >"$dir/www/body.bin"
start_http_server "$dir/www" || fail "the server did not start: $(cat "$dir/server.log")"
base="http://127.0.0.1:$port"

"$ktool" get "$base/body.bin" "$dir/out/a.bin" >"$dir/stdout" 2>"$dir/stderr"
rc=$?
[ $rc -eq 0 ] || fail "get into a file: exit $rc"
cmp -s "$dir/www/body.bin" "$dir/out/a.bin" || fail "the saved file differs"
[ "$(cat "$dir/stdout")" = "200 $dir/out/a.bin" ] || fail "final line: $(cat "$dir/stdout")"
[ -s "$dir/stderr" ] && fail "output beside the final line on a pipe: $(cat "$dir/stderr")"

"$ktool" get "$base/body.bin" >"$dir/stdout" 2>"$dir/stderr"
rc=$?
[ $rc -eq 0 ] || fail "get onto standard output: exit $rc"
cmp -s "$dir/www/body.bin" "$dir/stdout" || fail "standard output differs from the body"
[ "$(cat "$dir/stderr")" = "200 OK" ] || fail "final line on standard error: $(cat "$dir/stderr")"

# The 404 is also logged as an error: with no broker at the default address
# the library says at exit, on standard error, that the record was not sent.
"$ktool" get "$base/missing" "$dir/out/m.bin" >"$dir/stdout" 2>"$dir/stderr"
rc=$?
[ $rc -eq 1 ] || fail "404: exit $rc"
[ "$(cat "$dir/stdout")" = "404" ] || fail "404 final line: $(cat "$dir/stdout")"
grep -v '^Quillon: [0-9]* log records not sent to the broker at ' "$dir/stderr" &&
  fail "404: more than the final line"
[ -e "$dir/out/m.bin" ] && fail "a 404 left a file"

"$ktool" get "$base/missing" >"$dir/stdout" 2>"$dir/stderr"
rc=$?
[ $rc -eq 1 ] || fail "404 onto standard output: exit $rc"
[ -s "$dir/stdout" ] && fail "a 404's body reached standard output"

kill "$server"
wait "$server" 2>/dev/null
server=
"$ktool" get "$base/body.bin" "$dir/out/a.bin" >"$dir/stdout" 2>&1
rc=$?
[ $rc -eq 2 ] || fail "refused: exit $rc"
grep -q '^error: ' "$dir/stdout" || fail "refused final line: $(cat "$dir/stdout")"
cmp -s "$dir/www/body.bin" "$dir/out/a.bin" || fail "a failed download touched the old file"
echo "ktool get: ok"

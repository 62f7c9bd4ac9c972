#!/bin/sh
# Peak memory of `ktool get` on a 50 MiB body from Python's http.server on
# 127.0.0.1, beside `ktool --version` as the baseline.
#   sh bench/dl_peak_memory.sh build/bin/ktool
set -u
ktool=${1:-build/bin/ktool}
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillon-dlmem.XXXXXX")
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
. "$(dirname "$0")/../tests/http_harness.sh"
mkdir "$dir/www"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$dir/www/body.bin"
start_http_server "$dir/www" || { echo "the server did not start" >&2; exit 1; }
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
base=$(peak "$ktool" --version)
file=$(peak "$ktool" get "http://127.0.0.1:$port/body.bin" "$dir/out.bin")
cmp -s "$dir/www/body.bin" "$dir/out.bin" || { echo "the saved body differs" >&2; exit 1; }
out=$(peak "$ktool" get "http://127.0.0.1:$port/body.bin")
echo "peak RSS, KiB: ktool --version $base; ktool get 50 MiB into a file $file; onto stdout $out"

#!/bin/sh
# ktool viewer and ktool log send against each other: the records arrive with
# valid checksums, all five viewer commands get decoded answers, and a
# malformed broker address ends the sender with exit code 2.
set -u
ktool=$1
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

"$ktool" viewer --jsonl --bind 'tcp://127.0.0.1:*' --ask alive --ask info --ask 'cmd hello' --ask watches \
  --ask memory --count 7 --timeout 30 >"$dir/out" 2>"$dir/err" &
viewer=$!
endpoint=
for _ in $(seq 100); do
  endpoint=$(sed -n 's/^ktool viewer: listening on //p' "$dir/err" 2>/dev/null)
  [ -n "$endpoint" ] && break
  sleep 0.1
done
[ -n "$endpoint" ] || fail "the viewer did not say where it listens"

"$ktool" log send --broker "$endpoint" --level warning --stay 3 first 'second "q"' || fail "log send exit code $?"
wait "$viewer" || fail "viewer exit code $?"
viewer=

expect() {
  grep -F -- "$1" "$dir/out" >/dev/null || fail "no line with $1"
}
expect '"level":"Warning","levelCode":2,"app":"ktool"'
expect '"text":"first","format":"none"'
expect '"text":"second \"q\"","format":"none"'
expect '"reply":"alive","data":"AllGood"'
expect '"reply":"info","data":'
expect '"reply":"cmd","data":"'
expect '"reply":"live-watches","data":['
expect '"reply":"memory-usage","data":{"allocatedBytes":'
grep -F '"allocatedBytes":0,' "$dir/out" >/dev/null && fail "no working-set size"
grep -F 'ktool viewer: 7 records, 0 bad messages' "$dir/err" >/dev/null || fail "records or bad messages miscounted"

"$ktool" log send --broker 'tcp://127.0.0.1:99999' x 2>"$dir/bad"
rc=$?
[ "$rc" -eq 2 ] || fail "a port beyond 65535 gave exit code $rc"
grep -F "cannot use broker address 'tcp://127.0.0.1:99999'" "$dir/bad" >/dev/null || fail "no clear message: $(cat "$dir/bad")"
echo "ok"

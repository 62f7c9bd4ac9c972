#!/bin/sh
# ktool log send delivers a burst whole and says when it cannot; ktool viewer
# shows a payload that inflates to 200 MB cut, with its size, in bounded
# memory. Arguments: ktool, send_bomb.
set -u
ktool=$1
bomb=$2
. "$(dirname "$0")/../viewer_harness.sh"

# 90,000 records in one burst: all arrive, exit code 0.
start_viewer --count 90000
"$ktool" log send --broker "$endpoint" --repeat 30000 a b c 2>"$dir/send_err" ||
  fail "log send exit code $? ($(cat "$dir/send_err"))"
finish_viewer
grep -F 'ktool viewer: 90000 records, 0 bad messages' "$dir/err" >/dev/null || fail "records lost"
[ "$(wc -l <"$dir/out")" -eq 90000 ] || fail "not 90000 lines"

# No broker listening: exit code 3 and one line that says so.
"$ktool" viewer --bind 'tcp://127.0.0.1:*' --timeout 0.01 2>"$dir/err" >/dev/null
dead=$(sed -n 's/^ktool viewer: listening on //p' "$dir/err")
"$ktool" log send --broker "$dead" --flush 0.5 one two 2>"$dir/send_err"
rc=$?
[ "$rc" -eq 3 ] || fail "no broker gave exit code $rc"
[ "$(wc -l <"$dir/send_err")" -eq 1 ] || fail "not one line: $(cat "$dir/send_err")"
grep -F "no broker at $dead" "$dir/send_err" >/dev/null || fail "unclear: $(cat "$dir/send_err")"

# A payload that inflates to 200 MB: shown cut at --max-payload with its real
# size (a zero byte takes six characters in JSON); the viewer's peak memory stays far below the
# payload (128 MB leaves room for AddressSanitizer's shadow memory; unbounded, it is gigabytes).
start_viewer --jsonl --count 3 --max-payload 1000
"$bomb" "$endpoint" 200000000 || fail "send_bomb exit code $?"
for _ in $(seq 600); do
  [ "$(wc -l <"$dir/out")" -ge 2 ] && break
  sleep 0.1
done
peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$viewer/status")
"$ktool" log send --broker "$endpoint" last || fail "log send exit code $?"
finish_viewer
[ -n "$peak" ] && [ "$peak" -lt 131072 ] || fail "viewer peak memory ${peak} kB"
grep -F '"text":"bomb"' "$dir/out" | grep -F '"data":{"cut":"' | grep -F '"size":200000000}' >/dev/null ||
  fail "the big payload is not shown cut with its size"
grep -F '"text":"after"' "$dir/out" >/dev/null || fail "the viewer did not go on"
longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$dir/out")
[ "$longest" -lt 8000 ] || fail "a line of $longest bytes"
echo "ok (viewer peak ${peak} kB)"

#!/bin/sh
# ktool viewer and ktool log send against each other: the records arrive with
# valid checksums, all five viewer commands get decoded answers, texts that
# are not UTF-8 or hold line breaks are shown on one line, and a malformed
# broker address ends the sender with exit code 2.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"
expect() {
  grep -F -- "$1" "$dir/out" >/dev/null || fail "no line with $1"
}

start_viewer --jsonl --ask alive --ask info --ask 'cmd hello' --ask watches --ask memory --count 8
"$ktool" log send --broker "$endpoint" --level warning --stay 3 first 'second "q"' "$(printf 'bad\377byte')" ||
  fail "log send exit code $?"
finish_viewer
expect '"level":"Warning","levelCode":2,"app":"ktool"'
expect '"text":"first","format":"none"'
expect '"text":"second \"q\"","format":"none"'
expect "\"text\":\"bad$(printf '\357\277\275')byte\""
expect '"reply":"alive","data":"AllGood"'
expect '"reply":"info","data":'
expect '"reply":"cmd","data":"'
expect '"reply":"live-watches","data":['
expect '"reply":"memory-usage","data":{"allocatedBytes":'
grep -F '"allocatedBytes":0,' "$dir/out" >/dev/null && fail "no working-set size"
grep -F 'ktool viewer: 8 records, 0 bad messages' "$dir/err" >/dev/null || fail "records or bad messages miscounted"

start_viewer --count 2
"$ktool" log send --broker "$endpoint" "$(printf 'two\nlines')" "$(printf 'bad\377byte')" || fail "log send exit code $?"
finish_viewer
[ "$(wc -l <"$dir/out")" -eq 2 ] || fail "a record took more than one line"
grep -E '^[0-9 :.-]+ Info ktool [0-9]+ two\\nlines$' "$dir/out" >/dev/null || fail "no plain line for two lines"

"$ktool" log send --broker 'tcp://127.0.0.1:99999' x 2>"$dir/err"
rc=$?
[ "$rc" -eq 2 ] || fail "a port beyond 65535 gave exit code $rc"
expect_err="cannot use broker address 'tcp://127.0.0.1:99999'"
grep -F "$expect_err" "$dir/err" >/dev/null || fail "no clear message"
echo "ok"

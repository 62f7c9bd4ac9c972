#!/bin/sh
# ktool log send --watches against ktool viewer --ask watches: the sending
# process answers with its message statistics, which the viewer prints as a
# table; a --watch entry stays the main logger's own and is not in the reply.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"

start_viewer --count 2 --ask watches
"$ktool" log send --broker "$endpoint" --watches --interval 50 --watch build=42 --stay 3 \
  --level error hello || fail "log send exit code $?"
finish_viewer

for name in TMsgWatch.connected TMsgWatch.FirstMsg TMsgWatch.LastMsg TMsgWatch.count; do
  grep -E "^  $name +[^ ]" "$dir/out" >/dev/null || fail "no table row for $name"
done
grep -E '^  name +value$' "$dir/out" >/dev/null || fail "no table heading"
grep -F 'build' "$dir/out" >/dev/null && fail "a W entry reached the reply"

# Checked before anything is sent.
"$ktool" log send --broker tcp://127.0.0.1:1 --watch 'novalue' hello 2>"$dir/send" &&
  fail "--watch without = accepted"
grep -F "is not NAME=VALUE" "$dir/send" >/dev/null || fail "no message for a bad --watch"
exit 0

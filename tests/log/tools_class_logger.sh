#!/bin/sh
# ktool log send --class against ktool viewer: the record goes through the
# logger of that class, with its level mapped (normal Info, warn Warning,
# error Error) and the facade's threshold applied (Warning unless --threshold
# says otherwise), so a normal record is sent only with --threshold info.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"
send() {
  "$ktool" log send --broker "$endpoint" "$@" || fail "log send $* exit code $?"
}

start_viewer --jsonl --count 3

# Below the threshold: counted by the logger, never sent.
send --class TFoo --level normal quiet-default
send --class TFoo quiet-no-level
send --class TFoo --level warn --threshold error quiet-warn
# Sent; the viewer stops after these three.
send --class TFoo --level normal --threshold info hello
send --class TFoo --level warn warned
send --class TBar --level error --threshold error failed
finish_viewer

grep -F 'quiet' "$dir/out" >/dev/null && fail "a record below the threshold was sent"
for line in '"class":"TFoo","text":"hello"' \
  '"level":"Warning","levelCode":2' '"class":"TFoo","text":"warned"' \
  '"level":"Error","levelCode":3' '"class":"TBar","text":"failed"'; do
  grep -F -- "$line" "$dir/out" >/dev/null || fail "no line with $line"
done
[ "$(grep -c '"text":"hello"' "$dir/out")" -eq 1 ] || fail "hello not sent exactly once"
grep -F '"levelCode":0' "$dir/out" | grep -F '"text":"hello"' >/dev/null || fail "hello not at level 0"

start_viewer --jsonl --count 3 --ask 'cmd INIT'
send --class TFoo --threshold info --stay 2 first
finish_viewer
grep -F '"class":"TFoo","text":"CommandIn INIT"' "$dir/out" >/dev/null || fail "no CommandIn record"
grep -F '"class":"TFoo","text":"!n=' "$dir/out" >/dev/null || fail "no info string after INIT"

# Levels of the two paths are not mixed up; a class logger has no service.
for args in "--level normal x" "--class TFoo --level info x" "--class TFoo --level warning x" \
  "--class TFoo --service svc x"; do
  # shellcheck disable=SC2086
  "$ktool" log send --broker 'tcp://127.0.0.1:1' $args 2>/dev/null
  rc=$?
  [ "$rc" -eq 2 ] || fail "log send $args gave exit code $rc, not 2"
done
echo "ok"

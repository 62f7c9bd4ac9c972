#!/bin/sh
# ktool viewer reads like a log: replies as replies, no filler, the --level,
# --class and --app filters, ISO 8601 times with the zone offset in --jsonl.
# ktool log send says when no broker took its records, and the environment
# (QUILLON_BROKER, QUILLON_LOG_LEVEL, QUILLON_LOG_STDERR) sets the facade's
# defaults at start-up.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"
expect() {
  grep -E -- "$1" "$dir/out" >/dev/null || fail "no line matching $1"
}

# Replies print as replies; a record without class or payload has no filler.
start_viewer --ask alive --ask info --ask 'cmd hi' --count 4
"$ktool" log send --broker "$endpoint" --stay 2 hello || fail "log send exit code $?"
finish_viewer
expect '^[0-9-]+ [0-9:.]+ Info ktool [0-9]+ hello$'
expect '^[0-9-]+ [0-9:.]+ reply alive: AllGood$'
expect '^[0-9-]+ [0-9:.]+ reply info: \(the client has no information string\)$'
expect '^[0-9-]+ [0-9:.]+ reply cmd: All Good$'
grep -E '\(none\)|\[\]|Error ktool' "$dir/out" >/dev/null && fail "filler or a reply shown as an error record"

# Filters: level and above, class, program; replies are never filtered.
start_viewer --jsonl --level warning --class TFoo --app ktool --count 2
"$ktool" log send --broker "$endpoint" --level info low || fail "send low"
"$ktool" log send --broker "$endpoint" --level error noclass || fail "send noclass"
"$ktool" log send --broker "$endpoint" --class TFoo --level normal --threshold info normal ||
  fail "send normal"
"$ktool" log send --broker "$endpoint" --class TFoo --level warn warned || fail "send warned"
"$ktool" log send --broker "$endpoint" --class TFoo --level error failed || fail "send failed"
finish_viewer
[ "$(wc -l <"$dir/out")" -eq 2 ] || fail "filters let through other records"
expect '"level":"Warning",.*"class":"TFoo","text":"warned"'
expect '"level":"Error",.*"class":"TFoo","text":"failed"'
grep -F '3 filtered out' "$dir/err" >/dev/null || fail "filtered records not counted"
# ISO 8601 with this machine's offset; the client id as text.
offset=$(date +%:z)
expect "\"time\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\$offset\""
expect '"clientId":"[0-9]+\.[0-9]+"'

start_viewer --app someone-else --count 1 --timeout 4
"$ktool" log send --broker "$endpoint" x || fail "send x"
finish_viewer
[ ! -s "$dir/out" ] || fail "--app let another program through"
grep -F '1 filtered out' "$dir/err" >/dev/null || fail "--app: $(cat "$dir/err")"

# The environment: broker, threshold and a mirror on standard error. At
# threshold info the watch thread's "Watches created" comes too: only TFoo counts.
start_viewer --jsonl --class TFoo --count 2
QUILLON_BROKER=$endpoint QUILLON_LOG_STDERR=1 "$ktool" log send --class TFoo --level warn viaenv \
  2>"$dir/mirror" || fail "send viaenv"
grep -E '^[0-9:.]+ Warning \[TFoo\] viaenv$' "$dir/mirror" >/dev/null ||
  fail "no mirror line: $(cat "$dir/mirror")"
QUILLON_BROKER=$endpoint QUILLON_LOG_LEVEL=error "$ktool" log send --class TFoo --level warn quiet ||
  fail "send quiet"
QUILLON_BROKER=$endpoint QUILLON_LOG_LEVEL=info "$ktool" log send --class TFoo --level normal low ||
  fail "send low"
finish_viewer
expect '"text":"viaenv"'
expect '"levelCode":0,.*"text":"low"'
grep -F 'quiet' "$dir/out" >/dev/null && fail "QUILLON_LOG_LEVEL=error let a warning through"
QUILLON_LOG_LEVEL=loud "$ktool" log send --class TFoo --level warn --broker tcp://127.0.0.1:1 x \
  2>"$dir/mirror"
grep -F 'QUILLON_LOG_LEVEL=loud is not info, fyi, warning or error' "$dir/mirror" >/dev/null ||
  fail "an unknown QUILLON_LOG_LEVEL went unmentioned"
"$ktool" log send --help | grep -F QUILLON_LOG_STDERR >/dev/null || fail "help without the variables"

# No broker: the records cannot be delivered, and ktool says so.
"$ktool" log send --broker tcp://127.0.0.1:1 a b c 2>"$dir/err"
rc=$?
[ "$rc" -eq 3 ] || fail "no broker gave exit code $rc"
grep -F 'no broker at tcp://127.0.0.1:1: 3 records queued, not delivered' "$dir/err" >/dev/null ||
  fail "no broker message: $(cat "$dir/err")"

# Numeric options are range-checked: a usage error, exit 2.
for args in "viewer --count -1" "viewer --count x" "viewer --timeout -3" "log send --stay -1 x"; do
  # shellcheck disable=SC2086
  "$ktool" $args >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq 2 ] || fail "ktool $args gave exit code $rc, not 2"
done
echo "ok"

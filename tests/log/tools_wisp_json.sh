#!/bin/sh
# A wisp.json written by hand beside the program switches a class off from
# the first log line; ktool log config reads, switches and writes that file.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"
mkdir -p "$dir/prog/wisp"
cp "$ktool" "$dir/prog/ktool"
prog="$dir/prog/ktool"
cat >"$dir/prog/wisp/wisp.json" <<'JSON'
{
  "classes": [
    { "enable": false, "OwnerClass": "TFoo" }
  ]
}
JSON

start_viewer --jsonl --count 1
"$prog" log send --broker "$endpoint" --class TFoo --threshold info silenced || fail "send TFoo"
"$prog" log send --broker "$endpoint" --class TBar --threshold info heard || fail "send TBar"
finish_viewer
grep -F '"text":"silenced"' "$dir/out" >/dev/null && fail "a class switched off in wisp.json was sent"
grep -F '"class":"TBar","text":"heard"' "$dir/out" >/dev/null || fail "TBar's record did not arrive"

# The same file through ktool log config, beside the program by default.
"$prog" log config >"$dir/table" || fail "log config exit code $?"
grep -E '^TFoo +off +file$' "$dir/table" >/dev/null || fail "TFoo not listed off from the file: $(cat "$dir/table")"
"$prog" log config --on TFoo --off TBar >"$dir/table" || fail "log config --on exit code $?"
grep -E '^TBar +off +created$' "$dir/table" >/dev/null || fail "TBar not switched off: $(cat "$dir/table")"
grep -F '{"enable":true,"OwnerClass":"TFoo"' "$dir/prog/wisp/wisp.json" >/dev/null || fail "TFoo not on in the file"

start_viewer --jsonl --count 1
"$prog" log send --broker "$endpoint" --class TBar --threshold info now-silenced || fail "send TBar"
"$prog" log send --broker "$endpoint" --class TFoo --threshold info now-heard || fail "send TFoo"
finish_viewer
grep -F '"text":"now-silenced"' "$dir/out" >/dev/null && fail "TBar was sent after being switched off"
grep -F '"text":"now-heard"' "$dir/out" >/dev/null || fail "TFoo's record did not arrive"

# A file that cannot be read is an error and stays as it is.
printf '{"classes":[oops' >"$dir/bad.json"
"$prog" log config --file "$dir/bad.json" --off TFoo 2>/dev/null
rc=$?
[ "$rc" -eq 1 ] || fail "a bad file gave exit code $rc, not 1"
[ "$(cat "$dir/bad.json")" = '{"classes":[oops' ] || fail "the bad file was changed"
echo "ok"

#!/bin/sh
# ktool info prints the device and program information as NewInfo sends it,
# and a client asked by the viewer carries the same lines in its info string.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"
expect() {
  grep -F -- "$1" "$dir/$2" >/dev/null || fail "no line with $1 in $2"
}

QUILLON_UI=headless "$ktool" info >"$dir/lines" || fail "ktool info exit code $?"
QUILLON_UI=headless "$ktool" info --json >"$dir/info.json" || fail "ktool info --json exit code $?"
for line in '$type=tLogInfo' 'AppEXE=ktool' 'AppName=ktool' 'DevPlatform=UI' 'DeviceOS=Linux' \
  'DeviceScreenCount=1' 'DeviceScreenSize=1920x1080' 'DeviceScale=1' "DeviceHostName=$(hostname)"; do
  grep -x -F -- "$line" "$dir/lines" >/dev/null || fail "ktool info: no line $line"
done
grep -F '"' "$dir/lines" >/dev/null && fail "ktool info: a line holds a double quote"
"$ktool" json check "$dir/info.json" >/dev/null || fail "ktool info --json is not JSON"
expect '{"$type":"tLogInfo","AppEXE":"ktool",' info.json
# One line per member, in the same order.
[ "$(wc -l <"$dir/lines")" -eq "$(grep -o '","[A-Za-z]*":\|,"[A-Za-z]*":' "$dir/info.json" | wc -l | awk '{print $1 + 1}')" ] ||
  fail "lines and members differ in number"

start_viewer --jsonl --count 5 --ask 'cmd INIT' --ask info
"$ktool" log send --broker "$endpoint" --class TFoo --threshold info --stay 3 first ||
  fail "log send exit code $?"
finish_viewer
expect '"reply":"info","data":"!n=' out
for line in 'cpu=' 'exe=' 'DeviceHostName=' 'DeviceIP=' 'DeviceMAC=' 'DeviceScreenSize=1920x1080' \
  'AppEXE=ktool' 'DeviceOSVersion='; do
  grep -F '"reply":"info"' "$dir/out" | grep -F -- "$line" >/dev/null || fail "info reply without $line"
done
echo "ok"

#!/bin/sh
# ktool viewer --http: the page is served on loopback only to requests with
# the token, the bound Host and no foreign origin; records reach the event
# stream; the page's commands reach the client; --keep bounds the history.
set -u
ktool=$1
. "$(dirname "$0")/../viewer_harness.sh"

start_web() {
  start_viewer "$@"
  url=
  for _ in $(seq 100); do
    url=$(sed -n 's/^ktool viewer: web page at //p' "$dir/err")
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || fail "the viewer did not say where its page is"
  base=${url%%/\?token=*}
  token=${url##*token=}
  hostport=${base#http://}
}
# status PATH [CURL OPTIONS...]: the HTTP status of a request for PATH.
status() {
  path=$1
  shift
  curl -s -o "$dir/body" -D "$dir/headers" -w '%{http_code}' "$@" "$base$path"
}

start_web --http 0 --timeout 20
case $url in
  http://127.0.0.1:[0-9]*/\?token=[0-9a-f]*) ;;
  *) fail "not a loopback URL with a token: $url" ;;
esac
[ ${#token} -ge 32 ] || fail "token too short: $token"

# The token, on every path.
for path in / /app.js /app.css /api/clients /api/events; do
  [ "$(status "$path")" = 403 ] || fail "$path without the token was not refused"
  [ "$(status "$path?token=0$token")" = 403 ] || fail "$path with a wrong token was not refused"
done
[ "$(status "/?token=$token")" = 200 ] || fail "the page with its token was refused"
grep -F 'Quillon' "$dir/body" >/dev/null || fail "not the page"
grep -F "app.js?token=$token" "$dir/body" >/dev/null || fail "the page does not carry the token"
grep -i '^Content-Security-Policy: default-src .none.; script-src .self.' "$dir/headers" >/dev/null ||
  fail "no content security policy"
[ "$(status /api/clients -H "X-Quillon-Token: $token")" = 200 ] || fail "token header refused"

# The Host header: the bound address, or a loopback name; never another name
# (DNS rebinding).
[ "$(status "/?token=$token" -H "Host: localhost:${hostport#*:}")" = 200 ] || fail "localhost refused"
for host in "evil.example:${hostport#*:}" "127.0.0.1:1" "evil.example" ""; do
  [ "$(status "/?token=$token" -H "Host: $host")" = 403 ] || fail "Host '$host' was not refused"
done

# Other origins, by Origin or by the browser's fetch metadata.
[ "$(status "/api/clients?token=$token" -H "Origin: $base")" = 200 ] || fail "own origin refused"
[ "$(status "/api/clients?token=$token" -H 'Origin: http://evil.example')" = 403 ] ||
  fail "a foreign origin was not refused"
[ "$(status "/api/clients?token=$token" -H 'Origin: null')" = 403 ] || fail "origin null not refused"
[ "$(status "/api/clients?token=$token" -H 'Sec-Fetch-Site: cross-site')" = 403 ] ||
  fail "a cross-site fetch was not refused"
# Commands take JSON only (no form can send it without a preflight).
[ "$(status "/api/ask?token=$token" -d 'peer=x&ask=alive')" = 415 ] || fail "a form post was taken"
[ "$(status "/api/ask?token=$token" -H 'Content-Type: application/json' -d '{"peer":"00","ask":"rm"}')" = 400 ] ||
  fail "an unknown command was taken"
head -c 100000 /dev/zero | tr '\0' x >"$dir/big"
[ "$(status "/api/ask?token=$token" -H 'Content-Type: application/json' --data-binary @"$dir/big")" = 413 ] ||
  fail "an oversized request was taken"

# A record reaches the stream as data, markup and all; a command from the
# page reaches the client and its reply comes back.
"$ktool" log send --broker "$endpoint" --stay 4 '<script>alert(1)</script>' &
sender=$!
peer=
for _ in $(seq 50); do
  peer=$(curl -s "$base/api/clients?token=$token" | sed -n 's/.*"peer":"\([0-9a-f]*\)".*/\1/p')
  [ -n "$peer" ] && break
  sleep 0.1
done
[ -n "$peer" ] || fail "the client is not listed"
[ "$(status "/api/ask?token=$token" -H 'Content-Type: application/json' -d "{\"peer\":\"$peer\",\"ask\":\"alive\"}")" = 202 ] ||
  fail "the alive command was not taken: $(cat "$dir/body")"
[ "$(status "/api/ask?token=$token" -H 'Content-Type: application/json' -d '{"peer":"ff","ask":"alive"}')" = 404 ] ||
  fail "a command for an unknown client was taken"
wait $sender || fail "log send exit code $?"
curl -s --max-time 1 "$base/api/events?token=$token" >"$dir/events"
grep -F '"text":"<script>alert(1)</script>"' "$dir/events" >/dev/null || fail "record not streamed: $(cat "$dir/events")"
grep -F '"reply":"alive","data":"AllGood"' "$dir/events" >/dev/null || fail "no alive reply streamed"
grep -E 'reply alive: AllGood$' "$dir/out" >/dev/null || fail "no alive reply in the terminal"
kill "$viewer"
viewer=

# --keep: the oldest records go, and the stream says how many.
start_web --http 127.0.0.1:0 --keep 2
"$ktool" log send --broker "$endpoint" one two three || fail "send"
curl -s --max-time 1 "$base/api/events?token=$token" >"$dir/events"
kill "$viewer"
viewer=
grep -F '"keep":2,"dropped":1' "$dir/events" >/dev/null || fail "dropped records not counted: $(cat "$dir/events")"
grep -F '"text":"one"' "$dir/events" >/dev/null && fail "a dropped record was streamed"
grep -F '"text":"three"' "$dir/events" >/dev/null || fail "the newest record was not streamed"

# Addresses that cannot be served are refused at start.
for bad in nonsense 127.0.0.1:99999 ':80'; do
  "$ktool" viewer --bind 'tcp://127.0.0.1:*' --http "$bad" --timeout 1 >/dev/null 2>"$dir/err"
  [ $? -eq 2 ] || fail "--http $bad was not refused"
done
echo OK

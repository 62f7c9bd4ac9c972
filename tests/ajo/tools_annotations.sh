#!/bin/sh
# ktool json annotations: the document with its annotations applied, then the
# recorded annotations as a table; bad input is one error line and exit 1.
set -u
ktool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  printf 'FAIL: %s\n' "$*"
  exit 1
}

printf '%s' '{"name":"ada","$name-dtype":"upper","price":" 12.5","$price-dtype":"number",' \
  '"a":1,"$price-order":"0","n":{"x":"y","$x-hl":"2"},"$nodash":true}' >"$dir/a.json"
"$ktool" json annotations "$dir/a.json" >"$dir/out" 2>"$dir/err" || fail "exit code $?"
cat >"$dir/want" <<'WANT'
{
  "price": 12.5,
  "name": "ADA",
  "a": 1,
  "n": {
    "x": "y"
  },
  "$nodash": true
}

key           value
$x-hl         2
$name-dtype   upper
$price-dtype  number
$price-order  0
WANT
cmp -s "$dir/out" "$dir/want" || { diff "$dir/want" "$dir/out"; fail "annotations output"; }

"$ktool" json annotations --noinfo "$dir/a.json" >"$dir/out" || fail "--noinfo exit code $?"
grep -F '$name-dtype' "$dir/out" >/dev/null && fail "--noinfo recorded the top object"
grep -F '$x-hl' "$dir/out" >/dev/null || fail "--noinfo dropped a nested annotation"

check_error() {  # FILE-CONTENT EXPECTED-MESSAGE
  printf '%s' "$1" >"$dir/bad.json"
  "$ktool" json annotations "$dir/bad.json" >"$dir/out" 2>"$dir/err"
  rc=$?
  [ "$rc" -eq 1 ] || fail "exit code $rc for $1"
  grep -F -- "bad.json: error: $2" "$dir/err" >/dev/null || fail "message for $1: $(cat "$dir/err")"
}
check_error '{"a":1,"$a-order":"9"}' 'Order of "a" ($a-order): position 9 lies outside 0 to 1'
check_error '{"a":1,"$a-order":"first"}' "Order of \"a\" (\$a-order): 'first' is not an integer"
check_error '{"a":' 'Invalid JSON'
check_error '{"a":"\b"}' 'the document has an escape that cannot be undone'
rm -f "$dir/bad.json"
"$ktool" json annotations "$dir/bad.json" 2>"$dir/err"
[ $? -eq 1 ] || fail "a missing file"
echo "ok"

#!/bin/sh
# ktool json check, fmt and paths from the shell: fmt keeps texts and numbers
# as they are, indents with LF only, reads standard input for "-", reports
# errors on standard error with line, column and byte, and a write that fails
# is a failure.
set -u
ktool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  printf 'FAIL: %s\n' "$*"
  exit 1
}

# fmt INPUT EXPECTED: compact output of INPUT, through a file and through "-".
fmt() {
  printf '%s' "$1" >"$dir/in.json"
  printf '%s\n' "$2" >"$dir/want"
  "$ktool" json fmt "$dir/in.json" >"$dir/out" 2>"$dir/err" || fail "fmt $1: exit $?: $(cat "$dir/err")"
  cmp -s "$dir/out" "$dir/want" || fail "fmt $1 gave $(cat "$dir/out"), not $2"
  "$ktool" json fmt - <"$dir/in.json" >"$dir/out" 2>"$dir/err" || fail "fmt - $1: exit $?"
  cmp -s "$dir/out" "$dir/want" || fail "fmt - $1 gave $(cat "$dir/out"), not $2"
}
fmt '{"s":"café"}' '{"s":"caf\u00E9"}'
fmt '{"s":"€ 𝄞"}' '{"s":"\u20AC \uD834\uDD1E"}'
fmt '[3.141592653589793, 12345678901234567890, -0, 1e400, -1.5E-7, 0.1]' \
  '[3.141592653589793,12345678901234567890,-0,1e400,-1.5E-7,0.1]'
fmt '{ "a" : [ true , false , null ] , "b" : {} }' '{"a":[true,false,null],"b":{}}'
# A byte that starts no UTF-8 sequence still reads, as its Latin-1 character.
printf '["a\351b"]' >"$dir/latin1.json"
"$ktool" json fmt "$dir/latin1.json" >"$dir/out" || fail "fmt of a Latin-1 byte: exit $?"
[ "$(cat "$dir/out")" = '["a\u00E9b"]' ] || fail "Latin-1 byte gave $(cat "$dir/out")"

# Indented output: LF line ends only, no CR anywhere.
printf '{"a":1,"b":[1,2]}' | "$ktool" json fmt --indent 2 - >"$dir/out" || fail "indent exit $?"
printf '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ]\n}\n' >"$dir/want"
cmp -s "$dir/out" "$dir/want" || fail "indented output: $(od -c "$dir/out" | head)"

# Errors: standard error, line and column as well as the byte; nothing on standard
# output but the paths found before the error.
printf '{"a":1,\n  "b":tru}' >"$dir/bad.json"
for cmd in check fmt paths; do
  "$ktool" json $cmd "$dir/bad.json" >"$dir/out" 2>"$dir/err"
  rc=$?
  [ $rc = 1 ] || fail "$cmd of bad input exit $rc"
  grep -F "bad.json:2:10: error: Value expected but invalid character found (byte 17)" "$dir/err" \
    >/dev/null || fail "$cmd error message: $(cat "$dir/err")"
  [ $cmd = paths ] || [ ! -s "$dir/out" ] || fail "$cmd wrote to standard output on error: $(cat "$dir/out")"
done
printf '[1,' | "$ktool" json check - >"$dir/out" 2>"$dir/err"
[ $? = 1 ] || fail "check - of bad input"
grep -F '<stdin>:1:4: error:' "$dir/err" >/dev/null || fail "check - message: $(cat "$dir/err")"
"$ktool" json check "$dir/nothere.json" 2>"$dir/err" && fail "check of a missing file succeeded"
grep -F 'nothere.json: error: cannot read the file' "$dir/err" >/dev/null ||
  fail "missing file message: $(cat "$dir/err")"
printf '{"a":{"b":{}}}' | "$ktool" json paths - >"$dir/out" || fail "paths - exit $?"
[ "$(tr '\n' ' ' <"$dir/out")" = "root root.a root.a.b " ] || fail "paths -: $(cat "$dir/out")"
printf '{"a":"x","$a-dtype":"upper"}' | "$ktool" json annotations - >"$dir/out" ||
  fail "annotations - exit $?"
grep -F '"a": "X"' "$dir/out" >/dev/null || fail "annotations -: $(cat "$dir/out")"
printf '[]' | "$ktool" json check - >"$dir/out" || fail "check - exit $?"
[ "$(cat "$dir/out")" = "<stdin>: ok" ] || fail "check - said $(cat "$dir/out")"

# A write that fails (a full device) is reported and exits non-zero.
if [ -w /dev/full ]; then
  awk 'BEGIN { printf "["; for (i = 0; i < 50000; i++) printf "%s\"item %d\"", (i ? "," : ""), i; printf "]" }' \
    >"$dir/big.json"
  "$ktool" json fmt "$dir/big.json" >/dev/full 2>"$dir/err"
  rc=$?
  [ $rc != 0 ] || fail "fmt to /dev/full exited 0"
  grep -F 'cannot write standard output' "$dir/err" >/dev/null || fail "/dev/full message: $(cat "$dir/err")"
  printf '[1]' | "$ktool" json fmt - >/dev/full 2>/dev/null && fail "short fmt to /dev/full exited 0"
fi

# A bare ktool is a usage error that shows the help.
"$ktool" >"$dir/out" 2>"$dir/err"
rc=$?
[ $rc = 2 ] || fail "bare ktool exit $rc"
grep -F 'Usage' "$dir/err" >/dev/null || fail "bare ktool help: $(cat "$dir/err")"
echo ok

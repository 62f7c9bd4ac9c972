#!/bin/sh
# The library in a program of one's own: the project installs into a
# temporary prefix, examples/hello-log builds against it with
# find_package(Quillon) (and with pkg-config), links nothing of the UI, and
# its records arrive at the installed wisp-viewer (ktool viewer).
set -u
build=$1
src=$2
# A sanitizer build installs instrumented libraries: the example links the
# sanitizer's runtime too.
linkflags=${3:-}
dir=$(mktemp -d)
viewer=
cleanup() {
  [ -n "$viewer" ] && kill "$viewer" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}

cmake --install "$build" --prefix "$dir/p" >"$dir/install.log" 2>&1 || fail "install exit code $?"
for f in bin/ktool bin/wisp-viewer include/quillon/rtl/rtti.h include/quillon/log/liblogtest.h \
  include/quillon/cloudlog/k.CloudLogging.h include/quillon/units/k.units.h \
  lib/libquillon_rtl.a lib/cmake/Quillon/QuillonConfig.cmake lib/pkgconfig/quillon.pc; do
  [ -e "$dir/p/$f" ] || fail "not installed: $f"
done

cmake -S "$src/examples/hello-log" -B "$dir/ex" -G Ninja -DCMAKE_PREFIX_PATH="$dir/p" \
  -DCMAKE_EXE_LINKER_FLAGS="$linkflags" \
  >"$dir/configure.log" 2>&1 || fail "configuring the example: exit code $?"
cmake --build "$dir/ex" >"$dir/build.log" 2>&1 || fail "building the example: exit code $?"
if ldd "$dir/ex/hello-log" | grep -E 'lib(SDL2|cairo|pango|rsvg)'; then
  fail "the logging-only example links the UI"
fi
ldd "$dir/ex/hello-log" | grep -F libzmq >/dev/null || fail "the example does not link libzmq"

"$dir/p/bin/wisp-viewer" --bind 'tcp://127.0.0.1:*' --jsonl --count 2 --timeout 30 \
  >"$dir/out" 2>"$dir/viewer.log" &
viewer=$!
endpoint=
for _ in $(seq 100); do
  endpoint=$(sed -n 's/^ktool viewer: listening on //p' "$dir/viewer.log")
  [ -n "$endpoint" ] && break
  sleep 0.1
done
[ -n "$endpoint" ] || fail "wisp-viewer did not say where it listens"
QUILLON_BROKER=$endpoint "$dir/ex/hello-log" >"$dir/run.log" 2>&1 || fail "hello-log exit code $?"
wait "$viewer" || fail "viewer exit code $?"
viewer=
grep -F '"class":"THello","text":"greeting = world"' "$dir/out" >/dev/null ||
  fail "no record of the class logger: $(cat "$dir/out")"
grep -F '"text":"hello from the facade"' "$dir/out" >/dev/null ||
  fail "no record of the facade: $(cat "$dir/out")"

# The same program through pkg-config.
flags=$(PKG_CONFIG_PATH="$dir/p/lib/pkgconfig" pkg-config --cflags --libs quillon) ||
  fail "pkg-config does not know quillon"
# shellcheck disable=SC2086
c++ -O0 $linkflags "$src/examples/hello-log/main.cpp" $flags -o "$dir/hello-pc" >"$dir/pkgconfig.log" 2>&1 ||
  fail "building with pkg-config"
echo "ok"

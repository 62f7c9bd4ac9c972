# Shared by the shell scripts that fetch from Python's http.server on
# 127.0.0.1. Source it with $dir set to a temporary folder; it gives
# start_http_server FOLDER, which serves FOLDER, sets $server (its process)
# and $port, and returns 1 when the server did not start (its messages are in
# $dir/server.log). The caller kills $server on exit.
start_http_server() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$dir/server.log" 2>&1 &
  server=$!
  port=
  for _ in $(seq 200); do
    port=$(sed -n 's/^Serving HTTP on 127.0.0.1 port \([0-9]*\) .*/\1/p' "$dir/server.log")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  return 1
}

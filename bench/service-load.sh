#!/usr/bin/env bash
# Load on the local weather service with wrk over loopback: "index" with a new connection per
# request at 64 connections (latency percentiles) and with keep-alive at 8 connections
# (requests per second). The reference in the same run: the same service's file server
# answering a file as large as the "index" reply, under the same load.
#   bench/service-load.sh [BUILD_DIR]   (default build-release; needs wrk: apt-get install wrk)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-release}
SERVICE="$BUILD/service/qingyu-service"
DURATION=${QINGYU_LOAD_SECONDS:-10}
command -v wrk >/dev/null || { echo "service-load: wrk is missing (apt-get install wrk)" >&2; exit 1; }
[ -x "$SERVICE" ] || { echo "service-load: build $SERVICE first" >&2; exit 1; }

WORK=$(mktemp -d)
PID=""
cleanup() {
  if [ -n "$PID" ]; then kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/data" "$WORK/files"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$SERVICE" --port "$PORT" --data "$WORK/data" --files "$WORK/files" >"$WORK/service.log" 2>&1 &
PID=$!
URL="http://127.0.0.1:$PORT/fuv_dz_client/service"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PORT/files/none" && break; sleep 0.1; done

form() { python3 -c 'import sys, urllib.parse; print("p=" + urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
INIT='{"h":{"pt":"init","dt":"1"},"b":{"hw":"load-test","sys":"IOS 6.1","app":"10002","sv":"10007","tk":"","channel":"00000000"}}'
KEY=$(curl -s --data "$(form "$INIT")" "$URL" | python3 -c 'import sys, json; print(json.load(sys.stdin)["b"]["init"]["p"])')
INDEX=$(form "{\"h\":{\"pt\":\"index\",\"p\":\"$KEY\",\"dt\":\"1\"},\"b\":{\"area\":\"福州\"}}")
curl -s --data "$INDEX" "$URL" >"$WORK/files/reference.json"
echo "service-load: index reply $(wc -c <"$WORK/files/reference.json") bytes, code $(python3 -c 'import sys, json; print(json.load(open(sys.argv[1]))["h"].get("is"))' "$WORK/files/reference.json")"

cat >"$WORK/index.lua" <<LUA
wrk.method = "POST"
wrk.body = "$INDEX"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

run() { # name, wrk arguments...
  local name=$1; shift
  echo "== $name"
  wrk --latency -d"${DURATION}s" "$@" | grep -E "Latency  |  50%|  90%|  99%|Requests/sec|Non-2xx|Socket errors"
}
run "index, new connection per request, 64 connections" -t4 -c64 -H "Connection: close" -s "$WORK/index.lua" "$URL"
run "reference: file of the same size, new connection per request, 64 connections" -t4 -c64 -H "Connection: close" "http://127.0.0.1:$PORT/files/reference.json"
run "index, keep-alive, 8 connections" -t2 -c8 -s "$WORK/index.lua" "$URL"
run "reference: file of the same size, keep-alive, 8 connections" -t2 -c8 "http://127.0.0.1:$PORT/files/reference.json"

#!/usr/bin/env bash
# Load on the local weather service with wrk over loopback: "index" at 8, 64 and 256
# connections, with a new connection per request and with keep-alive. The reference runs in
# the same script, interleaved with the service, under the same load: a bare cpp-httplib server
# (bench/reference/bare-service.cpp, the service's worker count and limits) that answers every
# request with the service's own "index" reply. Every reply body is checked by wrk's script
# (HTTP 200, a whole "index" reply); the figures are requests per second and the 99th
# percentile latency, and their ratios to the reference.
#   bench/service-load.sh [BUILD_DIR]   (default build-release; needs wrk: apt-get install wrk)
#   QINGYU_LOAD_SECONDS=N  seconds per run (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-release}
SERVICE="$BUILD/service/qingyu-service"
BARE="$BUILD/bench/qingyu-bare-service"
DURATION=${QINGYU_LOAD_SECONDS:-5}
command -v wrk >/dev/null || { echo "service-load: wrk is missing (apt-get install wrk)" >&2; exit 1; }
for b in "$SERVICE" "$BARE"; do [ -x "$b" ] || { echo "service-load: build $b first" >&2; exit 1; }; done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
mkdir -p "$WORK/data" "$WORK/files"
PORT=$(freeport)
"$SERVICE" --port "$PORT" --data "$WORK/data" --files "$WORK/files" >"$WORK/service.log" 2>&1 &
PIDS+=($!)
URL="http://127.0.0.1:$PORT/fuv_dz_client/service"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PORT/files/none" && break; sleep 0.1; done

form() { python3 -c 'import sys, urllib.parse; print("p=" + urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
INIT='{"h":{"pt":"init","dt":"1"},"b":{"hw":"load-test","sys":"IOS 6.1","app":"10002","sv":"10007","tk":"","channel":"00000000"}}'
KEY=$(curl -s --data "$(form "$INIT")" "$URL" | python3 -c 'import sys, json; print(json.load(sys.stdin)["b"]["init"]["p"])')
INDEX=$(form "{\"h\":{\"pt\":\"index\",\"p\":\"$KEY\",\"dt\":\"1\"},\"b\":{\"area\":\"福州\"}}")
curl -s --data "$INDEX" "$URL" >"$WORK/reply.json"
echo "service-load: index reply $(wc -c <"$WORK/reply.json") bytes, code $(python3 -c 'import sys, json; print(json.load(open(sys.argv[1]))["h"].get("is"))' "$WORK/reply.json")"

BARE_PORT=$(freeport)
"$BARE" --port "$BARE_PORT" --reply "$WORK/reply.json" >"$WORK/bare.log" 2>&1 &
PIDS+=($!)
BARE_URL="http://127.0.0.1:$BARE_PORT/fuv_dz_client/service"
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$BARE_PORT/ready" && break; sleep 0.1; done

# Each reply must be a whole "index" reply of code "1" (the service's changes with the minute,
# so its tail and size are checked rather than its bytes).
cat >"$WORK/index.lua" <<LUA
wrk.method = "POST"
wrk.body = "$INDEX"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
local tail = '"h":{"is":"1","pt":"index"}}'
local threads = {}
bad = 0
function setup(thread) table.insert(threads, thread) end
function response(status, headers, body)
  if status ~= 200 or #body < 2000 or body:sub(-#tail) ~= tail or not body:find('"cts"', 1, true) then bad = bad + 1 end
end
function done(summary, latency, requests)
  local n = 0
  for _, t in ipairs(threads) do n = n + t:get("bad") end
  io.write(string.format("CHECK %d %d\n", summary.requests, n))
  io.write(string.format("RESULT %.1f %.3f %d\n", summary.requests / (summary.duration / 1e6), latency:percentile(99) / 1000,
                         summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status + summary.errors.timeout))
end
LUA

RESULTS="$WORK/results.txt"
run() { # label, connections, url, extra wrk arguments...
  local label=$1 conns=$2 url=$3; shift 3
  local threads=$(( conns < 4 ? conns : 4 ))
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"${DURATION}s" --latency "$@" -s "$WORK/index.lua" "$url")
  local check result
  check=$(grep '^CHECK' <<<"$out"); result=$(grep '^RESULT' <<<"$out")
  echo "$label $conns $result $check" >>"$RESULTS"
}
for conns in 8 64 256; do
  for mode in close keepalive; do
    extra=()
    [ "$mode" = close ] && extra=(-H "Connection: close")
    run "service-$mode" "$conns" "$URL" "${extra[@]}"
    run "bare-$mode" "$conns" "$BARE_URL" "${extra[@]}"
  done
done

python3 - "$RESULTS" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    label, conns = f[0], int(f[1])
    rps, p99, errors = float(f[3]), float(f[4]), int(f[5])
    checked, bad = int(f[7]), int(f[8])
    rows[(label, conns)] = (rps, p99, errors, checked, bad)
print(f"{'load':<22}{'service req/s':>14}{'bare req/s':>12}{'ratio':>7}{'service p99':>13}{'bare p99':>10}{'bad bodies':>12}{'errors':>8}")
for conns in (8, 64, 256):
    for mode in ("close", "keepalive"):
        s = rows[(f"service-{mode}", conns)]; b = rows[(f"bare-{mode}", conns)]
        name = f"{'new connection' if mode == 'close' else 'keep-alive'}, {conns}"
        print(f"{name:<22}{s[0]:>14.0f}{b[0]:>12.0f}{s[0] / b[0]:>7.2f}{s[1]:>11.2f}ms{b[1]:>8.2f}ms{s[4]:>6}/{b[4]:<5}{s[2]:>5}/{b[2]}")
PY

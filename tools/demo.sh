#!/usr/bin/env bash
# demo.sh BUILD_DIR - a real sign-in against the local service simulator:
# start zel-login-sim, sign in and out with zel-login, try a wrong password,
# show what the simulator received, stop it. Called by `./run demo`.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
SIM=$BUILD/tools/sim/zel-login-sim
CLI=$BUILD/tools/cli/zel-login
for exe in "$SIM" "$CLI"; do
  [ -x "$exe" ] || { echo "demo: $exe is missing (build first)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/zel-login-demo.XXXXXX")
SIM_PID=""
cleanup() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "1. starting the service simulator (accounts from tools/sim/demo_users.json)"
# The time limit only guards against a demo that is interrupted half-way.
"$SIM" --users "$ROOT/tools/sim/demo_users.json" --ca-dir "$WORK" --log "$WORK/requests.jsonl" \
  --time-limit 600 >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for _ in $(seq 1 100); do
  [ -s "$WORK/sim.out" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.1
done
READY=$(head -n 1 "$WORK/sim.out" 2>/dev/null || true)
case "$READY" in
  ready\ *) ;;
  *) echo "demo: the simulator did not start:" >&2; cat "$WORK/sim.err" >&2; exit 1 ;;
esac
echo "$READY"
ADDR=$(sed -n 's/.* address=\([^ ]*\).*/\1/p' <<<"$READY")
PORT=$(sed -n 's/.* port=\([0-9]*\).*/\1/p' <<<"$READY")
CA=$(sed -n 's/.* ca=\(.*\)$/\1/p' <<<"$READY")
COMMON=(--server "$ADDR" --port "$PORT" --ca "$CA" --timeout 10)

step "2. signing in as alice and signing out (zel-login logout --pretty)"
echo "\$ zel-login logout --server $ADDR --port $PORT --account alice --password-env ZEL_DEMO_PASSWORD --ca $CA --pretty"
if ZEL_DEMO_PASSWORD=wonderland-42 "$CLI" logout "${COMMON[@]}" --account alice \
     --password-env ZEL_DEMO_PASSWORD --pretty; then
  echo "-> exit code 0: signed in and out"
else
  echo "demo: the sign-in or sign-out failed (exit code $?)" >&2
  exit 1
fi

step "3. a wrong password (one JSON line per event)"
echo "\$ echo '<wrong password>' | zel-login signin ... --account alice --password-stdin"
set +e
echo "not-the-password" | "$CLI" signin "${COMMON[@]}" --account alice --password-stdin
BAD=$?
set -e
if [ "$BAD" -eq 1 ]; then
  echo "-> exit code 1: the service refused the sign-in"
else
  echo "demo: expected exit code 1 for a wrong password, got $BAD" >&2
  exit 1
fi

step "4. what the simulator received (its request log, secrets hidden)"
sed -n 's/.*"method":"\([A-Z]*\)","path":"\([^"]*\)".*"route":"\([^"]*\)","status":\([0-9]*\).*/  \1 \2 -> \4 (\3)/p' \
  "$WORK/requests.jsonl"

step "5. stopping the simulator"
kill -TERM "$SIM_PID"
wait "$SIM_PID"
SIM_PID=""
echo "stopped cleanly."
cat <<'NEXT'

Try next (see README.md, "Try it"): other authentication types (--auth-type),
a stalled server (zel-login-sim --scenario FILE), --log-dir to read the module's log.
NEXT

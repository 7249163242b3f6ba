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
# shellcheck source=tools/sim_env.sh
. "$ROOT/tools/sim_env.sh"
cleanup() {
  sim_stop 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "1. starting the service simulator (accounts from tools/sim/demo_users.json)"
sim_start "$SIM" "$WORK" --users "$ROOT/tools/sim/demo_users.json" --log "$WORK/requests.jsonl" || exit 1
echo "$SIM_READY"
ADDR=$SIM_ADDR
PORT=$SIM_PORT
CA=$SIM_CA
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
sim_stop
echo "stopped cleanly."
cat <<'NEXT'

Try next (see README.md, "Try it"): other authentication types (--auth-type),
a stalled server (zel-login-sim --scenario FILE), --log-dir to read the module's log.
NEXT

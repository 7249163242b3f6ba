#!/usr/bin/env bash
# demo.sh BUILD_DIR - the module's main paths against the local service
# simulator, one scene each: a sign-in, a guest join, a version check and an
# upgrade download, a firewall check of an open and a closed port, and what
# the simulator received. Called by `./run demo`.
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
shows() { printf '$ zel-login %s\n' "$*"; }
fail() { echo "demo: $*" >&2; exit 1; }

# The upgrade package the simulator serves: 3 MB of pseudo-random bytes.
mkdir -p "$WORK/files" "$WORK/downloads"
head -c 3000000 /dev/urandom >"$WORK/files/client-2.1.0.deb"

step "starting the service simulator (accounts: tools/sim/demo_users.json, conferences: tools/sim/demo_conferences.json)"
sim_start "$SIM" "$WORK" --users "$ROOT/tools/sim/demo_users.json" \
  --conferences "$ROOT/tools/sim/demo_conferences.json" --files "$WORK/files" \
  --tcp-listen 127.0.0.1:0 --tcp-closed 127.0.0.1 --log "$WORK/requests.jsonl" || exit 1
echo "$SIM_READY"
AT="$SIM_ADDR:$SIM_PORT"
COMMON=(--server "$AT" --ca "$SIM_CA" --timeout 10)

step "1. sign-in: alice signs in and out"
shows "logout --server $AT --ca CA --account alice --password-env ZEL_DEMO_PASSWORD --pretty"
ZEL_DEMO_PASSWORD=wonderland-42 "$CLI" logout "${COMMON[@]}" --account alice \
  --password-env ZEL_DEMO_PASSWORD --pretty || fail "the sign-in or sign-out failed (exit code $?)"
echo "-> exit code 0: signed in and out"
echo "a wrong password, and the events as JSON lines (no --pretty):"
echo "\$ echo '<a wrong password>' | zel-login signin --server $AT --ca CA --account alice --password-stdin"
set +e
echo "not-the-password" | "$CLI" signin "${COMMON[@]}" --account alice --password-stdin
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "expected exit code 1 for a wrong password, got $rc"
echo "-> exit code 1: the service refused the sign-in"

step "2. guest join: conference 123456 without an account"
shows "join --server $AT --ca CA --conf-id 123456 --conf-password-env ZEL_DEMO_CONF --pretty"
ZEL_DEMO_CONF=conf-pw-1 "$CLI" join "${COMMON[@]}" --conf-id 123456 --conf-password-env ZEL_DEMO_CONF \
  --pretty || fail "the guest join failed (exit code $?)"
echo "-> exit code 0: joined as a guest"

step "3. upgrade: is there a newer client? then download it (a progress bar on a terminal)"
shows "version-check --server $AT --ca CA --pretty"
CHECK=$("$CLI" version-check "${COMMON[@]}" --pretty) || fail "the version check failed (exit code $?)"
echo "$CHECK"
URL=$(sed -n 's/^  download *//p' <<<"$CHECK")
[ -n "$URL" ] || fail "the version check named no download"
shows "download $URL --dir DIR --ca CA"
"$CLI" download "$URL" --dir "$WORK/downloads" --ca "$SIM_CA" --timeout 10 ||
  fail "the download failed (exit code $?)"
cmp -s "$WORK/files/client-2.1.0.deb" "$WORK/downloads/client-2.1.0.deb" ||
  fail "the downloaded file differs from the served one"
echo "-> exit code 0: $(stat -c %s "$WORK/downloads/client-2.1.0.deb") bytes, the same as the simulator's file"

step "4. firewall: does a TCP connection get through? (one open port, one closed)"
shows "firewall --probe 127.0.0.1:$SIM_TCP_OPEN --probe 127.0.0.1:$SIM_TCP_CLOSED --pretty"
set +e
"$CLI" firewall --probe "127.0.0.1:$SIM_TCP_OPEN" --probe "127.0.0.1:$SIM_TCP_CLOSED" --timeout 10 --pretty
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "expected exit code 1 when a probe is refused, got $rc"
echo "-> exit code 1: not every port got through"

step "5. what the simulator received (its request log, secrets hidden)"
sed -n 's/.*"method":"\([A-Z]*\)","path":"\([^"]*\)".*"route":"\([^"]*\)","status":\([0-9]*\).*/  \1 \2 -> \4 (\3)/p' \
  "$WORK/requests.jsonl"

step "stopping the simulator"
sim_stop
echo "stopped cleanly."
cat <<'NEXT'

Try next (see README.md, "Try it"): `zel-login --help` lists every subcommand,
`zel-login help CMD` tells which simulator accounts and scenarios show it.
NEXT

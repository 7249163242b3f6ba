# sim_env.sh - sourced by tools/demo.sh and ./run: starts a zel-login-sim in
# the background and reads its ready line.
#   sim_start SIM_EXE WORK_DIR [simulator options...]
# sets SIM_PID, SIM_ADDR, SIM_PORT and SIM_CA (the CA file is WORK_DIR/ca.pem),
# and SIM_TCP_OPEN / SIM_TCP_CLOSED to the last port of --tcp-listen /
# --tcp-closed; sim_stop stops it and fails when it did not stop cleanly.

sim_start() {
  local exe=$1 work=$2
  shift 2
  # The time limit only guards against a run that is interrupted half-way.
  "$exe" --ca-dir "$work" --time-limit 600 "$@" >"$work/sim.out" 2>"$work/sim.err" &
  SIM_PID=$!
  # The ready line comes once the simulator listens: wait for it, bounded.
  local ready=""
  for _ in $(seq 1 100); do
    ready=$(grep -m 1 '^ready ' "$work/sim.out" 2>/dev/null || true)
    [ -n "$ready" ] && break
    kill -0 "$SIM_PID" 2>/dev/null || break
    sleep 0.1
  done
  case "$ready" in
    ready\ *) ;;
    *) echo "the simulator did not start:" >&2; cat "$work/sim.err" >&2; SIM_PID=""; return 1 ;;
  esac
  SIM_READY=$ready
  SIM_ADDR=$(sed -n 's/.* address=\([^ ]*\).*/\1/p' <<<"$ready")
  SIM_PORT=$(sed -n 's/.* port=\([0-9]*\).*/\1/p' <<<"$ready")
  SIM_CA=$(sed -n 's/.* ca=\(.*\)$/\1/p' <<<"$ready")
  # "tcp address=A port=N" lines come before the ready line, " closed" ends a refusing one's.
  SIM_TCP_OPEN=$(sed -n 's/^tcp .* port=\([0-9]*\)$/\1/p' "$work/sim.out" | tail -n 1)
  SIM_TCP_CLOSED=$(sed -n 's/^tcp .* port=\([0-9]*\) closed$/\1/p' "$work/sim.out" | tail -n 1)
}

sim_stop() {
  [ -n "${SIM_PID:-}" ] || return 0
  local pid=$SIM_PID
  SIM_PID=""
  kill -TERM "$pid" 2>/dev/null || return 0
  wait "$pid"
}

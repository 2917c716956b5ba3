# Sourced: stop_process PID NAME ends a server this script started in the
# background, within a bound. SIGTERM is sent again and again: the X server
# looks for a pending SIGTERM just before it sleeps, not atomically with
# it, and one that lands in between is acted on only at its next event,
# which on an idle server may be minutes away. SIGKILL after 10 s, said on
# standard error.
stop_process() {
  local pid=$1 name=$2 tries
  for tries in $(seq 100); do
    kill -TERM "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
    sleep 0.1
  done
  echo "$name (pid $pid) did not end within 10 s of SIGTERM: killed with SIGKILL" >&2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

# shellcheck shell=bash
# The queue that scripts/test runs beside its tests: steps (functions of the caller) one after another, in a
# process group of their own, at the lowest CPU and disk priority, so that tests that mostly wait keep their
# timing. Sourced; the caller knows it through four calls:
#   queue_start REPORTER [NAME FUNCTION]...  starts the steps, in order (a second call does nothing)
#   queue_poll                               hands each step finished since to REPORTER NAME STATUS START END
#   queue_wait NAME                          waits for the step NAME at normal priority, then polls
#   queue_stop                               stops whatever still runs (also from an exit trap)
# Each step writes to its own log, queue_log NAME; START and END are the caller's $SECONDS.

queue_logs=build/phase-logs
queue_names=()
queue_functions=()
queue_reporter=""
queue_pid=""
queue_state=""
queue_reported=" "

queue_log() { echo "$queue_logs/$1.log"; }

# The process PID and all that it started and that still run (ninja puts its commands into process groups of
# their own, so the queue's group does not hold them all).
queue_processes() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1" 2>/dev/null); do queue_processes "$child"; done
}

# queue_priority idle|normal: the queue's processes at the lowest CPU and disk priority (the tests beside
# it get both whenever they ask), or back at the normal one while the run waits for the queue and nothing
# else runs. What the queue starts later inherits the priority. Lifting it may need privileges that
# the user lacks: then the queue stays niced.
queue_priority() {
  local pid
  for pid in $(queue_processes "$queue_pid"); do
    if [ "$1" = idle ]; then
      renice -n 19 -p "$pid" && chrt --idle -p 0 "$pid" && ionice -c 3 -p "$pid"
    else
      renice -n 0 -p "$pid" && chrt --other -p 0 "$pid" && ionice -c 2 -n 4 -p "$pid"
    fi
  done >/dev/null 2>&1 || true
}

# Each step leaves <state>/NAME.done holding its exit status and its start and end times.
queue_run() {
  local i started status
  set +e
  for i in "${!queue_names[@]}"; do
    started=$SECONDS
    (
      set -e
      "${queue_functions[$i]}"
    ) >"$(queue_log "${queue_names[$i]}")" 2>&1 </dev/null
    status=$?
    echo "$status $started $SECONDS" >"$queue_state/${queue_names[$i]}.done"
  done
}

queue_start() {
  [ -z "$queue_state" ] || return 0
  queue_reporter="$1"
  shift
  while [ $# -ge 2 ]; do
    queue_names+=("$1")
    queue_functions+=("$2")
    shift 2
  done
  [ ${#queue_names[@]} -gt 0 ] || return 0
  mkdir -p "$queue_logs"
  queue_state="$(mktemp -d)"
  # A process group of its own, so that a stopped run stops whatever the queue has started.
  set -m
  queue_run &
  queue_pid=$!
  set +m
  queue_priority idle
}

queue_poll() {
  [ -n "$queue_state" ] || return 0
  local name status started ended
  for name in "${queue_names[@]}"; do
    [[ "$queue_reported" == *" $name "* ]] && continue
    [ -f "$queue_state/$name.done" ] || continue
    read -r status started ended <"$queue_state/$name.done"
    queue_reported+="$name "
    "$queue_reporter" "$name" "$status" "$started" "$ended"
  done
}

queue_wait() {
  [[ " ${queue_names[*]} " == *" $1 "* ]] || return 0
  if [ ! -f "$queue_state/$1.done" ]; then
    echo "waiting for $1 (its log: $(queue_log "$1"))"
    queue_priority normal
    while [ ! -f "$queue_state/$1.done" ]; do
      if ! kill -0 "$queue_pid" 2>/dev/null && [ ! -f "$queue_state/$1.done" ]; then
        echo "scripts/test: the queue beside the tests ended before $1" >&2
        exit 1
      fi
      sleep 1
    done
    queue_priority idle
  fi
  queue_poll
}

queue_stop() {
  if [ -n "$queue_pid" ] && kill -0 "$queue_pid" 2>/dev/null; then
    local processes
    mapfile -t processes < <(queue_processes "$queue_pid")
    kill -TERM -- "-$queue_pid" "${processes[@]}" 2>/dev/null || true
    wait "$queue_pid" 2>/dev/null || true
  fi
  [ -z "$queue_state" ] || rm -rf "$queue_state"
  queue_pid=""
}

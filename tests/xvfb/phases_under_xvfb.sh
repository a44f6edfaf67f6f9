#!/usr/bin/env bash
# The ticks phase by phase on the Linux window under Xvfb, as an operator works it: four
# checking hosts on 127.0.0.71..74 (tess-wine-hosts) time every frame of each phase of 4.5 s:
# nothing touched; "Wiev Logs" on at the full rate of four TCP hosts; host A's monitor open;
# all four open; host A's figures tooltip up, and going as the pointer leaves; host A's
# monitor closed; "Wiev Logs" switched off; the error report up, and closed; and over UDP reply
# floods of 5,000 and 50,000 datagrams a second at the reply port with the log on and off.
# The phase harness (tests/phases/phase_harness.py, also the Wine run's) marks the phases,
# makes the figures and the verdicts: at least 99 % of the ticks at every host and a p99 gap
# of at most 25 ms each. This script only sets each phase up on the window. (Without a window
# manager there is no move loop here; the Windows run has those phases.)
#
#   phases_under_xvfb.sh SERVER_EXE HOSTS_EXE PUBLISHER_EXE FLOOD_EXE CLOSE_EXE PROBE_EXE ARTIFACT_DIR
#
# Keeps ARTIFACT_DIR/xvfb-phases.txt; on failure the logs in ARTIFACT_DIR/phases-under-xvfb-logs/.
# As root the measured processes (hosts, server and the X server that draws its window) run
# at the lowest round-robin real-time priority (as in scripts/wine-gui-test), so the
# machine's other load does not count. Uses the production
# region names, so it runs alone. Exit status: 0 passed, 1 failed, 77 skipped (no X tools).
set -uo pipefail

if [ $# -ne 7 ]; then
  echo "usage: $0 SERVER_EXE HOSTS_EXE PUBLISHER_EXE FLOOD_EXE CLOSE_EXE PROBE_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1 hosts_exe=$2 publisher_exe=$3 flood_exe=$4 close_exe=$5 probe_exe=$6 artifacts=$7
phase_seconds=${PHASE_SECONDS:-4.5}

. "$(dirname "$0")/xvfb_common.sh"
require_tools Xvfb xdpyinfo xwininfo xdotool python3
priority=()
raised=()
if [ "$(id -u)" -eq 0 ]; then
  priority=(chrt -r 1)
  raised=(nice -n -10)
fi
# The measured processes above the machine's other load, the X server too: it draws every
# frame of the window.
xvfb_launcher=("${priority[@]}")
server_launcher=("${priority[@]}")

report=$artifacts/xvfb-phases.txt
results=$artifacts/xvfb-phases.jsonl
harness=$(dirname "$0")/../phases/phase_harness.py
begin_run phases "$artifacts/phases-under-xvfb-logs"
keep_on_failure=('*/*.log' '*/*.txt' '*/hosts.ini' '*/phases.ctl*')
keep_going=1
: > "$report"
: > "$results"
stat_of() { sed -n "s/^$2=//p" "$1" 2> /dev/null; }

start_xvfb 80 89 1280x1024x24 || { fail "no Xvfb could be started on displays :80 to :89"; exit 1; }
export DISPLAY=$display

# One phase, set up by the caller: the harness measures it until it has its verdict,
# PHASE_AGAIN (if set) setting it up anew before each measurement after the first, and
# PHASE_DURING (if set) run 1 s into each measurement.
#   phase RUN DIR NAME [log]
phase() {
  local run=$1 dir=$2 name=$3 with_log=${4:-} n=0 status
  while :; do
    [ "$n" -gt 0 ] && [ -n "${PHASE_AGAIN:-}" ] && "$PHASE_AGAIN"
    n=$((n + 1))
    python3 "$harness" measure --results "$results" --control "$dir/phases.ctl" --run "$run" \
      --phase "$name" ${with_log:+--log} --seconds "$phase_seconds" --pid "$server_pid" --probe "$probe_exe" --report "$report" \
      ${PHASE_DURING:+--during-at 1 --during-cmd "$PHASE_DURING"}
    status=$?
    [ "$status" -eq 3 ] || break
  done
  [ "$status" -eq 0 ] || fail "$run: the harness could not measure phase $name"
}

# One run of the server with the four hosts: start, wait for every host to receive.
#   start RUN tcp|udp
start() {
  local run=$1 proto=$2 dir=$scratch/$1 port reply_port=0 tcp=1 udp=0
  mkdir -p "$dir"
  [ "$proto" = udp ] && { reply_port=$((40000 + RANDOM % 20000)); tcp=0; udp=1; }
  "${priority[@]}" "$hosts_exe" --proto "$proto" --selections 1,2,3,4 --texts-out "$dir/texts.txt" \
    --status "$dir/status.txt" --tick-ms 20 --measure-seconds 1 --reply-port "$reply_port" \
    --phases "$dir/phases.ctl" > "$dir/hosts.log" 2>&1 &
  host_pids=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's/^READY //p' "$dir/hosts.log")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { fail "$run: the hosts did not start"; return 1; }
  "${raised[@]}" "$publisher_exe" --mode file --file "$dir/texts.txt" --rate 44 > "$dir/publisher.log" 2>&1 &
  publisher_pid=$!
  cat > "$dir/hosts.ini" << INI
[MainData]
TmrFriq=20
PacketSize=1028
Port=$port
portUDPClient=$port
portUDPServer=$((reply_port > 0 ? reply_port : port + 1))
TCPRadioButton=$tcp
UDPRadioButton=$udp
mainFormTop=$window_top
mainFormLeft=$window_left
INI
  host_sections 1 2 3 4 >> "$dir/hosts.ini"
  launch_server "$dir" --instance "xvfb-phases-$$"
  await_main_window 15000 "$run" || return 1
  focus_window "$main_id"
  local deadline=$(($(now_ms) + 30000))
  until [ "$(stat_of "$dir/status.txt" good_A)" -gt 0 ] 2> /dev/null &&
    [ "$(stat_of "$dir/status.txt" good_D)" -gt 0 ] 2> /dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || { fail "$run: the hosts did not all receive within 30 s"; return 1; }
    sleep 0.2
  done
  sleep 1
}
# Host $1's monitor (0 for A .. 3 for D) from its row's menu.
open_monitor() {
  local letter
  letter=$(printf "\\x$(printf %x $((65 + $1)))")
  open_monitor_at "$field_x" "${row_y[$1]}" "$letter" || { fail "no monitor of host $letter within 5 s"; return 1; }
}

# --- TCP -----------------------------------------------------------------------------------
log_on=0
# "Wiev Logs" to 1 (on) or 0 (off) by a click on it.
set_log() {
  [ "$1" = "$log_on" ] && return
  xdotool mousemove "$log_x" "$log_y" click 1
  log_on=$1
  sleep 0.5
}
monitor_a_open() { viewable "Monitor host A" > /dev/null || open_monitor 0; }
# The error report: host A's universe 1 malformed for a moment (the publisher writes a text
# that is no universe), then right again; the report stays up.
report_up() {
  stop_process "$publisher_pid"
  sed '1s/^../ZZ/' "$dir/texts.txt" > "$dir/texts-bad.txt"
  "${raised[@]}" "$publisher_exe" --mode file --file "$dir/texts-bad.txt" --rate 44 > "$dir/publisher-bad.log" 2>&1 &
  publisher_pid=$!
  local deadline=$(($(now_ms) + 10000))
  until viewable 'For Transmit Tessavirel Data' > /dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || { fail "tcp: no error report within 10 s of a malformed universe"; break; }
    sleep 0.1
  done
  stop_process "$publisher_pid"
  "${raised[@]}" "$publisher_exe" --mode file --file "$dir/texts.txt" --rate 44 > "$dir/publisher.log" 2>&1 &
  publisher_pid=$!
  # The server follows the regions the new publisher makes anew; until it does, it reads the
  # old ones and the fault goes on. Measured once host A gets every tick's frame again.
  local before after
  deadline=$(($(now_ms) + 20000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    before=$(stat_of "$dir/status.txt" good_A)
    sleep 1
    after=$(stat_of "$dir/status.txt" good_A)
    [ "$((${after:-0} - ${before:-0}))" -ge 45 ] && return
  done
  fail "tcp: the frames did not come back within 20 s of the malformed universe"
}
# The phase switched it off: on again for another measurement.
log_back_on() { log_on=0; set_log 1; }
if start tcp tcp; then
  dir=$scratch/tcp
  phase tcp "$dir" idle
  set_log 1
  phase tcp "$dir" log log
  open_monitor 0 && phase tcp "$dir" monitor log
  open_monitor 1 && open_monitor 2 && open_monitor 3 && phase tcp "$dir" monitors log
  xdotool mousemove "$field_x" "${row_y[0]}"
  sleep 1.5
  phase tcp "$dir" tooltip log
  # The pointer leaves the field 1 s into the phase: the tooltip goes.
  tip_back() { xdotool mousemove "$field_x" "${row_y[0]}"; sleep 1.5; }
  PHASE_AGAIN=tip_back PHASE_DURING="xdotool mousemove 1200 1000" phase tcp "$dir" tooltip-close log
  xdotool mousemove 1200 1000
  # Host A's monitor closed 1 s into the phase, as its close button does.
  PHASE_AGAIN=monitor_a_open PHASE_DURING="'$close_exe' 'Monitor host A'" phase tcp "$dir" monitor-close log
  # "Wiev Logs" switched off 1 s into the phase, from on at the full rate.
  PHASE_AGAIN=log_back_on PHASE_DURING="xdotool mousemove $log_x $log_y click 1" phase tcp "$dir" log-off log
  log_on=0
  # The error report up, untouched, then closed 1 s into the phase.
  report_up
  phase tcp "$dir" report
  PHASE_AGAIN=report_up PHASE_DURING="'$close_exe' 'For Transmit Tessavirel Data'" phase tcp "$dir" report-close
  viewable 'For Transmit Tessavirel Data' > /dev/null && fail "tcp: the error report did not close"
  viewable 'Monitor host A' > /dev/null && fail "tcp: host A's monitor did not close"
fi
stop_programs

# --- UDP reply floods ----------------------------------------------------------------------
if start udp udp; then
  dir=$scratch/udp
  reply_port=$(sed -n 's/^portUDPServer=//p' "$dir/hosts.ini")
  phase udp "$dir" idle
  log_on=0
  # A flood lasts one measurement: a phase measured again gets a flood of its own.
  start_flood() {
    [ -n "$flood_pid" ] && wait "$flood_pid"
    "${raised[@]}" "$flood_exe" --port "$reply_port" --rate "$rate" --size "$size" \
      --seconds "$(awk -v s="$phase_seconds" 'BEGIN { print s + 1 }')" > "$dir/flood.txt" 2>&1 &
    flood_pid=$!
  }
  for flood in 5000:4:log 50000:4:log 5000:4:nolog 50000:4:nolog 5000:1037:log 50000:64:nolog; do
    IFS=: read -r rate size log <<< "$flood"
    if [ "$log" = log ]; then set_log 1; else set_log 0; fi
    start_flood
    PHASE_AGAIN=start_flood phase udp "$dir" "flood-$log-$rate-$size" "${log/nolog/}"
    wait "$flood_pid"
    flood_pid=
    echo "udp: $(cat "$dir/flood.txt")" | tee -a "$report"
  done
  kill -0 "$server_pid" 2> /dev/null || fail "udp: the server ended during the floods"
  echo "udp: server resident set $(awk '/VmRSS/ { print $2, $3 }' "/proc/$server_pid/status" 2> /dev/null) after the floods" | tee -a "$report"
fi
stop_programs

python3 "$harness" summary --results "$results" --report "$report" \
  $([ "${PHASES_REPORT_ONLY:-0}" = 1 ] && echo --report-only) || failed=1
[ "$failed" -eq 0 ] && echo "PASS"
[ "$failed" -eq 0 ]

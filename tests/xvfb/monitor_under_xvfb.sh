#!/usr/bin/env bash
# Runs the real server window under Xvfb with one echoing loopback host A and a publisher
# whose universe 1 has channel 1 at 255 and channel 2 at 0; hovers host A's address field
# and right-clicks it, and checks on screenshots that the tooltip shows the host's figures
# and that host A's monitor shows a full first cell and an empty second one, and the strip
# chart of its gaps with the tick line.
#
#   monitor_under_xvfb.sh SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR
#
# Keeps ARTIFACT_DIR/tooltip.png and ARTIFACT_DIR/monitor.png, and on failure the programs'
# logs in ARTIFACT_DIR/monitor-under-xvfb-logs/. Exit status: 0 passed, 1 failed, 77 skipped
# (no Xvfb, X tools or xdotool on this machine).
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1
host_exe=$2
publisher_exe=$3
check_exe=$4
artifacts=$5

. "$(dirname "$0")/xvfb_common.sh"
require_tools Xvfb xdpyinfo xwininfo import xdotool
tip_shot=$artifacts/tooltip.png
monitor_shot=$artifacts/monitor.png
begin_run monitor "$artifacts/monitor-under-xvfb-logs"
rm -f "$tip_shot" "$monitor_shot"

start_xvfb 80 89 1280x1024x24 || fail "no Xvfb could be started on displays :80 to :89"

# --- Host A echoing on 127.0.0.71, the publisher's universe 1: 255, 0, 0, ... --------------
start_hosts "$host_exe" 1 20570 20597 || fail "host A could not listen on any port of 20570 to 20597"
{ printf 'FF'; printf '00%.0s' $(seq 511); echo; } > "$scratch/universes.txt"
"$publisher_exe" --mode file --file "$scratch/universes.txt" --rate 10 > "$scratch/publisher.log" 2>&1 &
publisher_pid=$!

{ tcp_main_data "$port"; host_sections 1; } > "$scratch/hosts.ini"
launch_server "$scratch" --instance "xvfb-monitor-$$"
await_main_window 10000
# Two seconds of echoes, so the last whole second has its count.
sleep 2.5
export DISPLAY=$display
focus_window "$main_id"

# --- The tooltip: hover host A's address field ---------------------------------------------
passed_tip=0
for attempt in 1 2 3 4 5; do
  xdotool mousemove "$field_x" "$field_y"
  sleep 1.5
  shoot "$scratch/tip.png"
  result=$("$check_exe" tooltip "$scratch/tip.png" "$field_x" "$field_y")
  echo "$result"
  if [ $? -eq 0 ] && grep -q '6 text lines\|[7-9] text lines' <<< "$result"; then
    passed_tip=1
    break
  fi
  xdotool mousemove 600 900
  sleep 0.3
done
cp "$scratch/tip.png" "$tip_shot"
[ "$passed_tip" -eq 1 ] || fail "no tooltip with host A's figures on the screenshot (kept as $tip_shot)"
echo "tooltip: kept as $tip_shot"
xdotool mousemove 600 900
sleep 0.5

# --- The monitor: right-click host A's address field, the menu's first entry ---------------
open_monitor_at "$field_x" "$field_y" A ||
  fail "no viewable window 'Monitor host A' within 5 s of the menu"
sleep 0.5  # a few refreshes
read -r x y w h < <(geometry "$monitor_id")
shoot "$scratch/monitor.png"
result=$("$check_exe" cells "$scratch/monitor.png" "$x" "$y" "$w" "$h")
status=$?
echo "$result"
import -display "$display" -window "$monitor_id" "$monitor_shot" 2> /dev/null ||
  cp "$scratch/monitor.png" "$monitor_shot"
[ "$status" -eq 0 ] || fail "host A's monitor does not show channel 1 full and channel 2 empty"
result=$("$check_exe" chart "$scratch/monitor.png" "$x" "$y" "$w" "$h")
status=$?
echo "$result"
[ "$status" -eq 0 ] || fail "host A's monitor shows no strip chart of its gaps with the tick line"
echo "monitor: kept as $monitor_shot"
echo "PASS"

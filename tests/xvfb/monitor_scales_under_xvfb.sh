#!/usr/bin/env bash
# Host A's monitor on small screens at 100 % and 150 % scaling (Xft.dpi 96 and 144), under
# Xvfb: for 1024x768 and 1366x768 the monitor lies inside the screen, a row of 255 values
# shows every value clear of its neighbours, and made shorter by the operator it scrolls to
# the last row (channel 512) and shows it. Screenshots in ARTIFACT_DIR/monitor-WxH-DPI.png
# and monitor-WxH-DPI-scrolled.png.
#
#   monitor_scales_under_xvfb.sh SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR
#
# On failure the logs in ARTIFACT_DIR/monitor-scales-under-xvfb-logs/. Exit status: 0 passed,
# 1 failed, 77 skipped (no Xvfb, X tools or xdotool).
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1 host_exe=$2 publisher_exe=$3 check_exe=$4 artifacts=$5
. "$(dirname "$0")/xvfb_common.sh"
require_tools Xvfb xdpyinfo xwininfo xprop import xdotool
begin_run scales "$artifacts/monitor-scales-under-xvfb-logs"
keep_going=1
started=$SECONDS

# --- Host A echoing on 127.0.0.71; universe 1: channel 1 full, 2 empty, channels 17 to 32
# and the last row full; universe 2's last row full (the grid's last cells) -----------------
start_hosts "$host_exe" 1 20600 20627 ||
  { fail "host A could not listen on any port of 20600 to 20627"; exit 1; }
pairs() { printf "$1%.0s" $(seq "$2"); }
{
  printf 'FF'; pairs 00 15; pairs FF 16; pairs 00 464; pairs FF 16; echo
  # The second universe lands one cell on (frame byte 513), so its channels 496..511 fill
  # the grid's last row.
  pairs 00 495; pairs FF 16; pairs 00 1; echo
} >"$scratch/universes.txt"
"$publisher_exe" --mode file --file "$scratch/universes.txt" --rate 10 >"$scratch/publisher.log" 2>&1 &
publisher_pid=$!
{ tcp_main_data "$port"; host_sections 1; } > "$scratch/hosts.ini.orig"

# One screen size and scaling: its own X server and server run.
one() {
  local size=$1 dpi=$2 name="monitor-$1-$2"
  local sw=${size%x*} sh=${size#*x} scale
  scale=$(awk -v d="$dpi" 'BEGIN { print d / 96 }')
  echo "=== $size at $dpi dpi"
  start_xvfb 80 89 "${size}x24" -dpi "$dpi" -noreset || { fail "$name: no Xvfb"; return; }
  # The desktop's scaling as a desktop sets it: Xft.dpi in the root window's resources.
  xprop -display "$display" -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
  cp "$scratch/hosts.ini.orig" "$scratch/hosts.ini"
  launch_server "$scratch"
  await_main_window 10000 "$name" || return
  sleep 1
  local mx my mw mh
  read -r mx my mw mh < <(geometry "$main_id")
  # EditClientA's middle: 96, 34 in the window's own pixels at 100 %, where it is 384 wide.
  local fx fy
  scale=$(awk -v w="$mw" 'BEGIN { print w / 384 }')
  fx=$(awk -v x="$mx" -v s="$scale" 'BEGIN { printf "%d", x + 96 * s }')
  fy=$(awk -v y="$my" -v s="$scale" 'BEGIN { printf "%d", y + 34 * s }')
  focus_window "$main_id"
  open_monitor_at "$fx" "$fy" A 3 3000 ||
    { shoot "$artifacts/$name-no-monitor.png"; fail "$name: no monitor from host A's menu"; stop_process "$server_pid"; server_pid=; stop_xvfb; return; }
  DISPLAY=$display xdotool mousemove "$((sw - 2))" "$((sh - 2))"
  sleep 0.6
  local x y w h
  read -r x y w h < <(geometry "$monitor_id")
  echo "$name: main window ${mw}x$mh at $mx,$my; monitor ${w}x$h at $x,$y on the ${size} screen"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] ||
    fail "$name: the monitor ${w}x$h at $x,$y runs off the ${size} screen"
  shoot "$artifacts/$name.png"
  "$check_exe" row255 "$artifacts/$name.png" "$x" "$y" "$w" "$h" || fail "$name: the row of 255 values"
  "$check_exe" cells "$artifacts/$name.png" "$x" "$y" "$w" "$h" || fail "$name: channel 1 full, 2 empty"
  # Shorter by a third, as the operator drags its edge, but not below the least height the
  # window asks for (a window manager would hold it there; Xvfb has none); then the wheel
  # to the grid's end.
  local shorter=$((h * 2 / 3)) least
  least=$(xprop -display "$display" -id "$monitor_id" WM_NORMAL_HINTS | sed -n 's/.*minimum size: [0-9]* by \([0-9]*\).*/\1/p')
  [ -n "$least" ] && [ "$shorter" -lt "$least" ] && shorter=$least
  [ "$shorter" -lt "$h" ] || fail "$name: the monitor opened at its least height already, ${h} px"
  DISPLAY=$display xdotool windowsize "$monitor_id" "$w" "$shorter"
  sleep 0.5
  DISPLAY=$display xdotool mousemove "$((x + w / 2))" "$((y + h * 2 / 3 - 30))"
  for _ in $(seq 40); do DISPLAY=$display xdotool click 5; done
  sleep 0.6
  read -r x y w h < <(geometry "$monitor_id")
  shoot "$artifacts/$name-scrolled.png"
  local result rx ry rr rb
  result=$("$check_exe" row255 "$artifacts/$name-scrolled.png" "$x" "$y" "$w" "$h" last)
  local status=$?
  echo "$result" | grep -v '^ROW'
  read -r _ rx ry rr rb < <(grep '^ROW' <<<"$result")
  echo "$name: made ${w}x$h; the lowest row of 255 values ends at y ${rb:-none}, the window at $((y + h))"
  [ "$status" -eq 0 ] || fail "$name: the scrolled grid's last row"
  # The grid's last row, whole, at the bottom of its view: within the margins of the bottom.
  [ -n "${rb:-}" ] && [ "$rb" -le $((y + h)) ] && [ "$rb" -ge $((y + h - 40 * dpi / 96)) ] ||
    fail "$name: channel 512's row is not at the bottom of the scrolled view"
  stop_process "$server_pid"; server_pid=
  stop_xvfb
}

# MONITOR_SCALES picks some, e.g. "1024x768:144".
for run in ${MONITOR_SCALES:-1024x768:96 1024x768:144 1366x768:96 1366x768:144}; do
  one "${run%:*}" "${run#*:}"
done
echo "monitor scales: $((SECONDS - started)) s"
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"

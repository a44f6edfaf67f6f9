#!/usr/bin/env bash
# Runs the real server window under Xvfb against four echoing loopback hosts and checks on
# screenshots that the host address fields are red at start and green once the hosts echo.
#
#   window_under_xvfb.sh SERVER_EXE HOST_EXE FIELD_COLOURS_EXE ARTIFACT_DIR
#
# Keeps ARTIFACT_DIR/window-start.png and ARTIFACT_DIR/window-green.png for a person to look
# at, and on failure the programs' logs in ARTIFACT_DIR/window-under-xvfb-logs/. Exit status:
# 0 passed, 1 failed, 77 skipped (no Xvfb or X tools on this machine).
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 SERVER_EXE HOST_EXE FIELD_COLOURS_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1
host_exe=$2
fields_exe=$3
artifacts=$4

window_width=384
# 180 and 595 are the window's outer heights; Xvfb has no window manager to draw a frame.
# Collapsed, the log view (its top at 144) is hidden.
window_height=180
expanded_height=595

. "$(dirname "$0")/xvfb_common.sh"
require_tools Xvfb xdpyinfo xwininfo import xdotool
for program in "$server_exe" "$host_exe" "$fields_exe"; do
  if [ ! -x "$program" ]; then
    echo "FAIL: $program is missing: build it first"
    exit 1
  fi
done

start_shot=$artifacts/window-start.png
green_shot=$artifacts/window-green.png
begin_run window "$artifacts/window-under-xvfb-logs"
keep_on_failure=('*.log' '*.txt' hosts.ini)
rm -f "$start_shot" "$green_shot"

# Finding a display and a port gives up after this, well inside the CTest time limit.
setup_deadline=$(($(now_ms) + 40000))

start_xvfb 90 99 1024x768x24 || fail "no Xvfb could be started on displays :90 to :99"
echo "Xvfb on $display"

# --- Four echoing hosts on 127.0.0.71..74 at the first port all four can listen on --------
start_hosts "$host_exe" 4 20470 20497 ||
  fail "the four hosts could not listen on any port of 20470 to 20497"
echo "hosts on 127.0.0.71..74:$port"

# --- The server from a scratch copy, all four hosts enabled, window at a known place ------
{
  tcp_main_data "$port"
  echo PacketSize=1028
  host_sections 1 3 5 7
  printf '[Names]\n'
  printf 'EditName%s=Xvfb %s\n' A A B B C C D D
} > "$scratch/hosts.ini"
launch_server "$scratch" --instance "xvfb-window-$$"
launch_ms=$(now_ms)
since_launch() { echo $(($(now_ms) - launch_ms)); }

# --- Where the window really is ------------------------------------------------------------
await_main_window 10000
window_id=$main_id
read -r abs_x abs_y width height < <(geometry "$window_id")
title=$(xwininfo -display "$display" -id "$window_id" | sed -n 's/^xwininfo: Window id: [^ ]* //p')
echo "window $window_id $title at $abs_x,$abs_y, $width x $height, viewable $(since_launch) ms after launch"
if [ "$abs_x" != "$window_left" ] || [ "$abs_y" != "$window_top" ]; then
  fail "the window is at $abs_x,$abs_y, not at the $window_left,$window_top of hosts.ini"
fi
if [ "$width" != "$window_width" ] || [ "$height" != "$window_height" ]; then
  fail "the window is $width x $height, not $window_width x $window_height"
fi

# A screenshot into $1 and the check of the four fields for colour $2: sets shot_ms and
# result; 0 when all four are that colour, 1 when not (a screenshot the check cannot read
# fails the test).
fields_shot() {
  local status
  shot_ms=$(since_launch)
  shoot "$1" || fail "import could not take a screenshot: $(cat "$scratch/import.log")"
  result=$("$fields_exe" "$1" "$abs_x" "$abs_y" "$2")
  status=$?
  [ "$status" -le 1 ] || fail "the field check could not read $1"
  return "$status"
}

# --- Red at start: the first screenshot on which all four fields are painted --------------
deadline=$(($(now_ms) + 5000))
until fields_shot "$start_shot" red; do
  # Not painted yet, or already green: the latter cannot change back, so stop then.
  if grep -q ': green' <<< "$result" || [ "$(now_ms)" -ge "$deadline" ]; then
    echo "$result"
    fail "the address fields are not all red on the screenshot taken $shot_ms ms after launch" \
      "(the hold-off keeps them red for more than 3 s)"
  fi
  sleep 0.1
done
echo "$result"
echo "red at start: screenshot $shot_ms ms after launch, kept as $start_shot"

# --- Green once every host has echoed for more than 4 s -----------------------------------
stat_of() { sed -n "s/^$2=//p" "$scratch/host-$1.txt" 2> /dev/null; }
deadline=$(($(now_ms) + 15000))
while :; do
  kill -0 "$server_pid" 2> /dev/null || fail "the server ended while the hosts were echoing"
  long_enough=1
  for i in 1 2 3 4; do
    span=$(stat_of "$i" span_ms)
    [ -n "$span" ] && [ "$span" -gt 4000 ] || long_enough=0
  done
  [ "$long_enough" -eq 1 ] && break
  if [ "$(now_ms)" -ge "$deadline" ]; then
    for i in 1 2 3 4; do echo "host $i: $(tr '\n' ' ' < "$scratch/host-$i.txt" 2> /dev/null)"; done
    fail "the hosts did not all receive frames over more than 4 s within 15 s"
  fi
  sleep 0.2
done
for i in 1 2 3 4; do
  echo "host 127.0.0.7$i: frames $(stat_of "$i" frames), bad $(stat_of "$i" bad)," \
    "over $(stat_of "$i" span_ms) ms, largest gap $(stat_of "$i" max_gap_ms) ms"
  [ "$(stat_of "$i" bad)" = 0 ] || fail "host 127.0.0.7$i got bad frames"
done

deadline=$(($(now_ms) + 10000))
until fields_shot "$scratch/poll.png" green; do
  if [ "$(now_ms)" -ge "$deadline" ]; then
    cp "$scratch/poll.png" "$green_shot"
    echo "$result"
    fail "the address fields are not all green $shot_ms ms after launch (last screenshot kept" \
      "as $green_shot)"
  fi
  sleep 0.25
done
cp "$scratch/poll.png" "$green_shot"
echo "$result"
echo "green: screenshot $shot_ms ms after launch, kept as $green_shot"

# --- The heights by pixels: collapsed no part of the log view, expanded all of it --------
# The log view is white; the form around it is not. The share of white in the window's
# bottom band (collapsed) and in the log view's own box (expanded).
white_share() {
  convert "$1" -crop "$2x$3+$4+$5" +repage -fuzz 2% -fill black +opaque 'rgb(255,255,255)' \
    -fill white -opaque 'rgb(255,255,255)' -colorspace Gray -format '%[fx:mean]' info: 2> /dev/null
}
window_height_now() { xwininfo -display "$display" -id "$window_id" | sed -n 's/^ *Height: *//p'; }
# The window's height on a screenshot: the rows of the form's own colour (its top left corner's)
# in a column left of the controls, from its top down to the first other pixel.
drawn_height() {
  convert "$1" -crop "1x768+$((abs_x + 2))+$abs_y" +repage -depth 8 txt:- 2> /dev/null |
    awk 'NR == 2 { ground = $2 } NR > 1 { if ($2 != ground) exit; n++ } END { print n + 0 }'
}
check_drawn_height() {  # check_drawn_height PNG HEIGHT VIEW
  local rows
  rows=$(drawn_height "$1")
  echo "$3: the window drawn $rows rows high ($1)"
  [ "$rows" = "$2" ] || fail "$3: the window is drawn $rows rows high on $1, not $2"
}
band_left=$((abs_x + 8))
band_width=353
share=$(white_share "$green_shot" "$band_width" 6 "$band_left" $((abs_y + window_height - 6)))
echo "collapsed: white share $share in the window's bottom 6 rows ($green_shot)"
awk -v s="${share:-1}" 'BEGIN { exit !(s < 0.02) }' || fail "the collapsed view shows part of the log view"
check_drawn_height "$green_shot" "$window_height" collapsed
# "Wiev Logs" clicked with the pointer: the window $1 high within 3 s ($2: checked or
# unchecked), then a screenshot into $3.
click_logs() {
  DISPLAY=$display xdotool mousemove $((abs_x + 120)) $((abs_y + 128)) click 1
  local deadline=$(($(now_ms) + 3000))
  while [ "$(window_height_now)" != "$1" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
  [ "$(window_height_now)" = "$1" ] || fail "\"Wiev Logs\" $2: the window is $(window_height_now) high, not $1"
  sleep 0.3
  shoot "$3"
}
# The expanded view, then collapsed again.
click_logs "$expanded_height" checked "$artifacts/window-expanded.png"
share=$(white_share "$artifacts/window-expanded.png" 300 250 $((abs_x + 30)) $((abs_y + 160)))
echo "expanded: $(window_height_now) high, white share $share in the log view ($artifacts/window-expanded.png)"
awk -v s="${share:-0}" 'BEGIN { exit !(s > 0.5) }' || fail "the expanded view does not show the log view"
check_drawn_height "$artifacts/window-expanded.png" "$expanded_height" expanded
click_logs "$window_height" unchecked "$artifacts/window-collapsed.png"
share=$(white_share "$artifacts/window-collapsed.png" "$band_width" 6 "$band_left" $((abs_y + window_height - 6)))
echo "collapsed again: white share $share in the window's bottom 6 rows ($artifacts/window-collapsed.png)"
awk -v s="${share:-1}" 'BEGIN { exit !(s < 0.02) }' || fail "collapsed again, the view shows part of the log view"
check_drawn_height "$artifacts/window-collapsed.png" "$window_height" "collapsed again"

# --- SIGTERM ends the server with status 0, and it writes its settings back ---------------
kill -TERM "$server_pid"
wait_gone "$server_pid" 5000 || fail "the server was still running 5 s after SIGTERM"
wait "$server_pid"
status=$?
server_pid=
[ "$status" -eq 0 ] || fail "the server ended with status $status after SIGTERM"
if ! grep -qx "mainFormLeft=$window_left" "$scratch/hosts.ini" ||
  ! grep -qx "mainFormTop=$window_top" "$scratch/hosts.ini"; then
  fail "hosts.ini does not hold the window position $window_left,$window_top after the run"
fi
echo "the server ended with status 0 after SIGTERM"
echo "PASS"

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

title_prefix='Tessavirel Server For 4096 Addrs '
window_left=40   # mainFormLeft of the test's hosts.ini
window_top=30    # mainFormTop
window_width=384
# 180 and 595 are the window's outer heights; Xvfb has no window manager to draw a frame.
# Collapsed, the log view (its top at 144) is hidden.
window_height=180
expanded_height=595

for tool in Xvfb xdpyinfo xwininfo import xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs xvfb, x11-utils, imagemagick and xdotool)"
    exit 77
  fi
done
for program in "$server_exe" "$host_exe" "$fields_exe"; do
  if [ ! -x "$program" ]; then
    echo "FAIL: $program is missing: build it first"
    exit 1
  fi
done

mkdir -p "$artifacts"
start_shot=$artifacts/window-start.png
green_shot=$artifacts/window-green.png
log_copy=$artifacts/window-under-xvfb-logs
rm -rf "$start_shot" "$green_shot" "$log_copy"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess-xvfb.XXXXXX")
xvfb_pid=
server_pid=
host_pids=()
failed=0

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Finding a display and a port gives up after this, well inside the CTest time limit.
setup_deadline=$(($(now_ms) + 40000))

# Waits up to $2 milliseconds for process $1 to end; 0 if it did.
wait_gone() {
  local deadline=$(($(now_ms) + $2))
  while kill -0 "$1" 2> /dev/null; do
    [ "$(now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
  return 0
}

# Ends a process this script started: SIGTERM, and SIGKILL if it is still there after 3 s.
stop_process() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2> /dev/null || return 0
  wait_gone "$1" 3000 || kill -KILL "$1" 2> /dev/null
  wait "$1" 2> /dev/null
  return 0
}

cleanup() {
  trap - EXIT INT TERM
  stop_process "$server_pid"
  local pid
  for pid in "${host_pids[@]}"; do stop_process "$pid"; done
  stop_process "$xvfb_pid"
  rm -f /dev/shm/Tessavirel3Dwiev /dev/shm/Tessavirel3Dwiev{2,3,4,5,6,7,8}
  if [ "$failed" -ne 0 ]; then
    mkdir -p "$log_copy"
    cp "$scratch"/*.log "$scratch"/*.txt "$scratch"/hosts.ini "$log_copy"/ 2> /dev/null
    echo "logs kept in $log_copy"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM

fail() {
  echo "FAIL: $*"
  failed=1
  exit 1
}

# --- An X server of our own on the first free display of :90 to :99 --------------------
display=
for n in $(seq 90 99); do
  [ "$(now_ms)" -lt "$setup_deadline" ] || break
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb-$n.log" 2>&1 &
  xvfb_pid=$!
  deadline=$(($(now_ms) + 5000))
  while kill -0 "$xvfb_pid" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
    if xdpyinfo -display ":$n" > /dev/null 2>&1; then
      display=:$n
      break
    fi
    sleep 0.1
  done
  [ -n "$display" ] && break
  stop_process "$xvfb_pid"
  xvfb_pid=
done
[ -n "$display" ] || fail "no Xvfb could be started on displays :90 to :99"
echo "Xvfb on $display"

# --- Four echoing hosts on 127.0.0.71..74 at the first port all four can listen on --------
port=
for candidate in $(seq 20470 3 20497); do
  [ "$(now_ms)" -lt "$setup_deadline" ] || break
  host_pids=()
  for i in 1 2 3 4; do
    "$host_exe" --proto tcp --listen "127.0.0.7$i" --port "$candidate" \
      --stats-file "$scratch/host-$i.txt" > "$scratch/host-$i.log" 2>&1 &
    host_pids+=($!)
  done
  ready=1
  for i in 1 2 3 4; do
    deadline=$(($(now_ms) + 5000))
    until grep -q listening "$scratch/host-$i.log" 2> /dev/null; do
      if ! kill -0 "${host_pids[$((i - 1))]}" 2> /dev/null || [ "$(now_ms)" -ge "$deadline" ]; then
        ready=0
        break
      fi
      sleep 0.05
    done
    [ "$ready" -eq 1 ] || break
  done
  if [ "$ready" -eq 1 ]; then
    port=$candidate
    break
  fi
  for pid in "${host_pids[@]}"; do stop_process "$pid"; done
  host_pids=()
done
[ -n "$port" ] || fail "the four hosts could not listen on any port of 20470 to 20497"
echo "hosts on 127.0.0.71..74:$port"

# --- The server from a scratch copy, all four hosts enabled, window at a known place ------
cp "$server_exe" "$scratch/tessavirel-server"
cat > "$scratch/hosts.ini" << EOF
[MainData]
TmrFriq=20
PacketSize=1028
Port=$port
portUDPClient=$((port + 1))
portUDPServer=$((port + 2))
TCPRadioButton=1
UDPRadioButton=0
mainFormTop=$window_top
mainFormLeft=$window_left
[Hosts]
EditClientA=127.0.0.71
EditClientB=127.0.0.72
EditClientC=127.0.0.73
EditClientD=127.0.0.74
[Universal]
ComboBoxA=1
ComboBoxB=3
ComboBoxC=5
ComboBoxD=7
[Sending]
CheckBoxA=1
CheckBoxB=1
CheckBoxC=1
CheckBoxD=1
[Names]
EditNameA=Xvfb A
EditNameB=Xvfb B
EditNameC=Xvfb C
EditNameD=Xvfb D
EOF
mkdir -m 700 "$scratch/xdg"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/xdg \
  "$scratch/tessavirel-server" --instance "xvfb-window-$$" > "$scratch/server.log" 2>&1 &
server_pid=$!
launch_ms=$(now_ms)
since_launch() { echo $(($(now_ms) - launch_ms)); }

# --- Where the window really is ------------------------------------------------------------
window_id=
deadline=$((launch_ms + 10000))
while [ "$(now_ms)" -lt "$deadline" ]; do
  kill -0 "$server_pid" 2> /dev/null || fail "the server ended during start-up"
  window_id=$(xwininfo -display "$display" -root -tree 2> /dev/null |
    awk -v prefix="\"$title_prefix" 'index($0, $1 " " prefix) { print $1; exit }')
  if [ -n "$window_id" ] &&
    xwininfo -display "$display" -id "$window_id" 2> /dev/null | grep -q 'Map State: IsViewable'; then
    break
  fi
  window_id=
  sleep 0.05
done
[ -n "$window_id" ] || fail "no viewable window titled '$title_prefix...' within 10 s"
info=$(xwininfo -display "$display" -id "$window_id")
field() { sed -n "s/^ *$1: *//p" <<< "$info"; }
abs_x=$(field 'Absolute upper-left X')
abs_y=$(field 'Absolute upper-left Y')
width=$(field 'Width')
height=$(field 'Height')
title=$(sed -n 's/^xwininfo: Window id: [^ ]* //p' <<< "$info")
echo "window $window_id $title at $abs_x,$abs_y, $width x $height, viewable $(since_launch) ms after launch"
if [ "$abs_x" != "$window_left" ] || [ "$abs_y" != "$window_top" ]; then
  fail "the window is at $abs_x,$abs_y, not at the $window_left,$window_top of hosts.ini"
fi
if [ "$width" != "$window_width" ] || [ "$height" != "$window_height" ]; then
  fail "the window is $width x $height, not $window_width x $window_height"
fi

# --- Red at start: the first screenshot on which all four fields are painted --------------
shoot() { import -display "$display" -window root "$1" 2> "$scratch/import.log"; }
deadline=$(($(now_ms) + 5000))
while :; do
  shot_ms=$(since_launch)
  shoot "$start_shot" || fail "import could not take a screenshot: $(cat "$scratch/import.log")"
  result=$("$fields_exe" "$start_shot" "$abs_x" "$abs_y" red)
  status=$?
  [ "$status" -eq 0 ] && break
  [ "$status" -eq 1 ] || fail "the field check could not read $start_shot"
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
while :; do
  shot_ms=$(since_launch)
  shoot "$scratch/poll.png" || fail "import could not take a screenshot: $(cat "$scratch/import.log")"
  result=$("$fields_exe" "$scratch/poll.png" "$abs_x" "$abs_y" green)
  status=$?
  [ "$status" -eq 0 ] && break
  [ "$status" -eq 1 ] || fail "the field check could not read the screenshot"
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
# "Wiev Logs" clicked with the pointer: the expanded view, then collapsed again.
xdotool_click() { DISPLAY=$display xdotool mousemove "$1" "$2" click 1; }
xdotool_click $((abs_x + 120)) $((abs_y + 128))
deadline=$(($(now_ms) + 3000))
while [ "$(window_height_now)" != "$expanded_height" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
[ "$(window_height_now)" = "$expanded_height" ] || fail "\"Wiev Logs\" checked: the window is $(window_height_now) high, not $expanded_height"
sleep 0.3
shoot "$artifacts/window-expanded.png"
share=$(white_share "$artifacts/window-expanded.png" 300 250 $((abs_x + 30)) $((abs_y + 160)))
echo "expanded: $(window_height_now) high, white share $share in the log view ($artifacts/window-expanded.png)"
awk -v s="${share:-0}" 'BEGIN { exit !(s > 0.5) }' || fail "the expanded view does not show the log view"
check_drawn_height "$artifacts/window-expanded.png" "$expanded_height" expanded
xdotool_click $((abs_x + 120)) $((abs_y + 128))
deadline=$(($(now_ms) + 3000))
while [ "$(window_height_now)" != "$window_height" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
[ "$(window_height_now)" = "$window_height" ] || fail "\"Wiev Logs\" unchecked: the window is $(window_height_now) high, not $window_height"
sleep 0.3
shoot "$artifacts/window-collapsed.png"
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

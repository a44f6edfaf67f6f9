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

window_left=40
window_top=30
# EditClientA's middle in the window (the controls table: left 40, top 24, 113 x 21).
field_x=$((window_left + 96))
field_y=$((window_top + 34))

for tool in Xvfb xdpyinfo xwininfo import xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs xvfb, x11-utils, imagemagick and xdotool)"
    exit 77
  fi
done

mkdir -p "$artifacts"
tip_shot=$artifacts/tooltip.png
monitor_shot=$artifacts/monitor.png
log_copy=$artifacts/monitor-under-xvfb-logs
rm -rf "$tip_shot" "$monitor_shot" "$log_copy"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess-xvfb-monitor.XXXXXX")
xvfb_pid= server_pid= host_pid= publisher_pid=
failed=0

now_ms() { echo $(($(date +%s%N) / 1000000)); }
stop_process() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2> /dev/null || return 0
  local deadline=$(($(now_ms) + 3000))
  while kill -0 "$1" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
  kill -KILL "$1" 2> /dev/null
  wait "$1" 2> /dev/null
  return 0
}
cleanup() {
  trap - EXIT INT TERM
  stop_process "$server_pid"
  stop_process "$publisher_pid"
  stop_process "$host_pid"
  stop_process "$xvfb_pid"
  rm -f /dev/shm/Tessavirel3Dwiev /dev/shm/Tessavirel3Dwiev{2,3,4,5,6,7,8}
  if [ "$failed" -ne 0 ]; then
    mkdir -p "$log_copy"
    cp "$scratch"/*.log "$scratch"/*.png "$scratch"/hosts.ini "$log_copy"/ 2> /dev/null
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

# --- An X server of our own on the first free display of :80 to :89 ---------------------
display=
for n in $(seq 80 89); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  deadline=$(($(now_ms) + 5000))
  while kill -0 "$xvfb_pid" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
    xdpyinfo -display ":$n" > /dev/null 2>&1 && { display=:$n; break; }
    sleep 0.1
  done
  [ -n "$display" ] && break
  stop_process "$xvfb_pid"
  xvfb_pid=
done
[ -n "$display" ] || fail "no Xvfb could be started on displays :80 to :89"

# --- Host A echoing on 127.0.0.71, the publisher's universe 1: 255, 0, 0, ... --------------
port=
for candidate in $(seq 20570 3 20597); do
  "$host_exe" --proto tcp --listen 127.0.0.71 --port "$candidate" > "$scratch/host.log" 2>&1 &
  host_pid=$!
  deadline=$(($(now_ms) + 5000))
  until grep -q listening "$scratch/host.log" 2> /dev/null; do
    kill -0 "$host_pid" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ] || break
    sleep 0.05
  done
  if grep -q listening "$scratch/host.log"; then port=$candidate; break; fi
  stop_process "$host_pid"
  host_pid=
done
[ -n "$port" ] || fail "host A could not listen on any port of 20570 to 20597"
{ printf 'FF'; printf '00%.0s' $(seq 511); echo; } > "$scratch/universes.txt"
"$publisher_exe" --mode file --file "$scratch/universes.txt" --rate 10 > "$scratch/publisher.log" 2>&1 &
publisher_pid=$!

cp "$server_exe" "$scratch/tessavirel-server"
cat > "$scratch/hosts.ini" << EOF
[MainData]
TmrFriq=20
Port=$port
portUDPClient=$((port + 1))
portUDPServer=$((port + 2))
TCPRadioButton=1
UDPRadioButton=0
mainFormTop=$window_top
mainFormLeft=$window_left
[Hosts]
EditClientA=127.0.0.71
[Universal]
ComboBoxA=1
[Sending]
CheckBoxA=1
EOF
mkdir -m 700 "$scratch/xdg"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/xdg \
  "$scratch/tessavirel-server" --instance "xvfb-monitor-$$" > "$scratch/server.log" 2>&1 &
server_pid=$!

viewable() {
  local id
  id=$(xwininfo -display "$display" -root -tree 2> /dev/null |
    awk -v prefix="\"$1" 'index($0, $1 " " prefix) { print $1; exit }')
  [ -n "$id" ] && xwininfo -display "$display" -id "$id" 2> /dev/null |
    grep -q 'Map State: IsViewable' && echo "$id"
}
deadline=$(($(now_ms) + 10000))
main_id=
until main_id=$(viewable 'Tessavirel Server For 4096 Addrs '); do
  kill -0 "$server_pid" 2> /dev/null || fail "the server ended during start-up"
  [ "$(now_ms)" -lt "$deadline" ] || fail "no server window within 10 s"
  sleep 0.05
done
# Two seconds of echoes, so the last whole second has its count.
sleep 2.5
export DISPLAY=$display
# Without a window manager nothing activates the window, and Qt shows tooltips only over
# the active one.
xdotool windowfocus --sync "$main_id" 2> /dev/null || xdotool windowfocus "$main_id"

# --- The tooltip: hover host A's address field ---------------------------------------------
passed_tip=0
for attempt in 1 2 3 4 5; do
  xdotool mousemove "$field_x" "$field_y"
  sleep 1.5
  import -display "$display" -window root "$scratch/tip.png" 2> "$scratch/import.log"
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
xdotool mousemove "$field_x" "$field_y" click 3
sleep 0.7
xdotool key Down Return
deadline=$(($(now_ms) + 5000))
monitor_id=
until monitor_id=$(viewable 'Monitor host A'); do
  [ "$(now_ms)" -lt "$deadline" ] || fail "no viewable window 'Monitor host A' within 5 s of the menu"
  sleep 0.1
done
sleep 0.5  # a few refreshes
info=$(xwininfo -display "$display" -id "$monitor_id")
get() { sed -n "s/^ *$1: *//p" <<< "$info"; }
import -display "$display" -window root "$scratch/monitor.png" 2> "$scratch/import.log"
result=$("$check_exe" cells "$scratch/monitor.png" "$(get 'Absolute upper-left X')" \
  "$(get 'Absolute upper-left Y')" "$(get Width)" "$(get Height)")
status=$?
echo "$result"
import -display "$display" -window "$monitor_id" "$monitor_shot" 2> /dev/null ||
  cp "$scratch/monitor.png" "$monitor_shot"
[ "$status" -eq 0 ] || fail "host A's monitor does not show channel 1 full and channel 2 empty"
result=$("$check_exe" chart "$scratch/monitor.png" "$(get 'Absolute upper-left X')" \
  "$(get 'Absolute upper-left Y')" "$(get Width)" "$(get Height)")
status=$?
echo "$result"
[ "$status" -eq 0 ] || fail "host A's monitor shows no strip chart of its gaps with the tick line"
echo "monitor: kept as $monitor_shot"
echo "PASS"

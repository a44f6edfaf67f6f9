#!/usr/bin/env bash
# Host A's monitor on small screens at 100 % and 150 % scaling (Xft.dpi 96 and 144), under
# Xvfb: for 1024x768 and 1366x768 the monitor lies inside the screen, a row of 255 values
# shows every value clear of its neighbours, and made shorter by the operator it scrolls to
# the last row (channel 512) and shows it. Screenshots in ARTIFACT_DIR/monitor-WxH-DPI.png
# and monitor-WxH-DPI-scrolled.png.
#
#   monitor_scales_under_xvfb.sh SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR
#
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, X tools or xdotool).
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 SERVER_EXE HOST_EXE PUBLISHER_EXE SHOT_CHECK_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1 host_exe=$2 publisher_exe=$3 check_exe=$4 artifacts=$5
for tool in Xvfb xdpyinfo xwininfo xprop import xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess-xvfb-scales.XXXXXX")
xvfb_pid= server_pid= host_pid= publisher_pid=
failed=0
started=$SECONDS

now_ms() { echo $(($(date +%s%N) / 1000000)); }
stop_process() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  local deadline=$(($(now_ms) + 3000))
  while kill -0 "$1" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}
cleanup() {
  trap - EXIT INT TERM
  stop_process "$server_pid"
  stop_process "$publisher_pid"
  stop_process "$host_pid"
  stop_process "$xvfb_pid"
  rm -f /dev/shm/Tessavirel3Dwiev /dev/shm/Tessavirel3Dwiev{2,3,4,5,6,7,8}
  [ "$failed" -ne 0 ] && cp "$scratch"/*.log "$artifacts"/ 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'failed=1; exit 1' INT TERM
fail() { echo "FAIL: $*"; failed=1; }

# --- Host A echoing on 127.0.0.71; universe 1: channel 1 full, 2 empty, channels 17 to 32
# and the last row full; universe 2's last row full (the grid's last cells) -----------------
port=
for candidate in $(seq 20600 3 20627); do
  "$host_exe" --proto tcp --listen 127.0.0.71 --port "$candidate" >"$scratch/host.log" 2>&1 &
  host_pid=$!
  deadline=$(($(now_ms) + 5000))
  until grep -q listening "$scratch/host.log" 2>/dev/null; do
    kill -0 "$host_pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ] || break
    sleep 0.05
  done
  if grep -q listening "$scratch/host.log"; then port=$candidate; break; fi
  stop_process "$host_pid"
  host_pid=
done
[ -n "$port" ] || { fail "host A could not listen on any port of 20600 to 20627"; exit 1; }
pairs() { printf "$1%.0s" $(seq "$2"); }
{
  printf 'FF'; pairs 00 15; pairs FF 16; pairs 00 464; pairs FF 16; echo
  # The second universe lands one cell on (frame byte 513), so its channels 496..511 fill
  # the grid's last row.
  pairs 00 495; pairs FF 16; pairs 00 1; echo
} >"$scratch/universes.txt"
"$publisher_exe" --mode file --file "$scratch/universes.txt" --rate 10 >"$scratch/publisher.log" 2>&1 &
publisher_pid=$!
cp "$server_exe" "$scratch/tessavirel-server"
cat >"$scratch/hosts.ini" <<EOF2
[MainData]
TmrFriq=20
Port=$port
portUDPClient=$((port + 1))
portUDPServer=$((port + 2))
TCPRadioButton=1
UDPRadioButton=0
mainFormTop=30
mainFormLeft=40
[Hosts]
EditClientA=127.0.0.71
[Universal]
ComboBoxA=1
[Sending]
CheckBoxA=1
EOF2
cp "$scratch/hosts.ini" "$scratch/hosts.ini.orig"

viewable() {
  local id
  id=$(xwininfo -display "$display" -root -tree 2>/dev/null |
    awk -v prefix="\"$1" 'index($0, $1 " " prefix) { print $1; exit }')
  [ -n "$id" ] && xwininfo -display "$display" -id "$id" 2>/dev/null |
    grep -q 'Map State: IsViewable' && echo "$id"
}
geometry() {  # X Y W H of window $1
  local info
  info=$(xwininfo -display "$display" -id "$1")
  echo "$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") $(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")" \
    "$(sed -n 's/^ *Width: *//p' <<<"$info") $(sed -n 's/^ *Height: *//p' <<<"$info")"
}

# One screen size and scaling: its own X server and server run.
one() {
  local size=$1 dpi=$2 name="monitor-$1-$2"
  local sw=${size%x*} sh=${size#*x} scale
  scale=$(awk -v d="$dpi" 'BEGIN { print d / 96 }')
  echo "=== $size at $dpi dpi"
  display=
  for n in $(seq 80 89); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -dpi "$dpi" -noreset -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local deadline=$(($(now_ms) + 5000))
    while kill -0 "$xvfb_pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
      xdpyinfo -display ":$n" >/dev/null 2>&1 && { display=:$n; break; }
      sleep 0.1
    done
    [ -n "$display" ] && break
    stop_process "$xvfb_pid"; xvfb_pid=
  done
  [ -n "$display" ] || { fail "$name: no Xvfb"; return; }
  # The desktop's scaling as a desktop sets it: Xft.dpi in the root window's resources.
  xprop -display "$display" -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
  cp "$scratch/hosts.ini.orig" "$scratch/hosts.ini"
  mkdir -p -m 700 "$scratch/xdg"
  DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/xdg \
    "$scratch/tessavirel-server" >"$scratch/server.log" 2>&1 &
  server_pid=$!
  local main_id= monitor_id=
  local deadline=$(($(now_ms) + 10000))
  until main_id=$(viewable 'Tessavirel Server For 4096 Addrs '); do
    kill -0 "$server_pid" 2>/dev/null || { fail "$name: the server ended during start-up"; return; }
    [ "$(now_ms)" -lt "$deadline" ] || { fail "$name: no server window within 10 s"; return; }
    sleep 0.05
  done
  sleep 1
  local mx my mw mh
  read -r mx my mw mh < <(geometry "$main_id")
  # EditClientA's middle: 96, 34 in the window's own pixels at 100 %, where it is 384 wide.
  local fx fy
  scale=$(awk -v w="$mw" 'BEGIN { print w / 384 }')
  fx=$(awk -v x="$mx" -v s="$scale" 'BEGIN { printf "%d", x + 96 * s }')
  fy=$(awk -v y="$my" -v s="$scale" 'BEGIN { printf "%d", y + 34 * s }')
  DISPLAY=$display xdotool windowfocus "$main_id" 2>/dev/null
  for _ in 1 2 3; do
    DISPLAY=$display xdotool mousemove "$fx" "$fy" click 3
    sleep 0.7
    DISPLAY=$display xdotool key Down Return
    deadline=$(($(now_ms) + 3000))
    until monitor_id=$(viewable 'Monitor host A') || [ "$(now_ms)" -ge "$deadline" ]; do sleep 0.1; done
    [ -n "$monitor_id" ] && break
    DISPLAY=$display xdotool key Escape
  done
  [ -n "$monitor_id" ] || { import -display "$display" -window root "$artifacts/$name-no-monitor.png"; fail "$name: no monitor from host A's menu"; stop_process "$server_pid"; server_pid=; stop_process "$xvfb_pid"; xvfb_pid=; return; }
  DISPLAY=$display xdotool mousemove "$((sw - 2))" "$((sh - 2))"
  sleep 0.6
  local x y w h
  read -r x y w h < <(geometry "$monitor_id")
  echo "$name: main window ${mw}x$mh at $mx,$my; monitor ${w}x$h at $x,$y on the ${size} screen"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] ||
    fail "$name: the monitor ${w}x$h at $x,$y runs off the ${size} screen"
  import -display "$display" -window root "$artifacts/$name.png" 2>/dev/null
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
  import -display "$display" -window root "$artifacts/$name-scrolled.png" 2>/dev/null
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
  stop_process "$xvfb_pid"; xvfb_pid=
}

# MONITOR_SCALES picks some, e.g. "1024x768:144".
for run in ${MONITOR_SCALES:-1024x768:96 1024x768:144 1366x768:96 1366x768:144}; do
  one "${run%:*}" "${run#*:}"
done
echo "monitor scales: $((SECONDS - started)) s"
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"

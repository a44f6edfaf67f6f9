#!/usr/bin/env bash
# Runs the real server window under Xvfb and works host A's row menu with the mouse and the
# keys as an operator does: "Send host A as" opened (a screenshot, checked on pixels: a menu
# box of one ground with its checked first item highlighted), sACN picked; "Send from" opened
# (a screenshot); then SIGTERM, and hosts.ini holds ProtocolA=sACN.
#
#   menus_under_xvfb.sh SERVER_EXE ARTIFACT_DIR
#
# Keeps ARTIFACT_DIR/qt-send-as-menu.png and ARTIFACT_DIR/qt-send-from-menu.png, and on
# failure the logs in ARTIFACT_DIR/menus-under-xvfb-logs/. Exit status: 0 passed, 1 failed,
# 77 skipped (no Xvfb, X tools or xdotool on this machine).
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SERVER_EXE ARTIFACT_DIR" >&2
  exit 2
fi
server_exe=$1
artifacts=$2

window_left=40
window_top=30
# EditClientA's middle in the window (the controls table: left 40, top 24, 113 x 21).
field_x=$((window_left + 96))
field_y=$((window_top + 34))

for tool in Xvfb xdpyinfo xwininfo import convert xdotool; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs xvfb, x11-utils, imagemagick and xdotool)"
    exit 77
  fi
done

mkdir -p "$artifacts"
as_shot=$artifacts/qt-send-as-menu.png
from_shot=$artifacts/qt-send-from-menu.png
log_copy=$artifacts/menus-under-xvfb-logs
rm -rf "$as_shot" "$from_shot" "$log_copy"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess-xvfb-menus.XXXXXX")
xvfb_pid= server_pid=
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

# --- The server: every host off, UDP, nothing sent ------------------------------------------
cp "$server_exe" "$scratch/tessavirel-server"
cat > "$scratch/hosts.ini" << EOF
[MainData]
TmrFriq=20
TCPRadioButton=0
UDPRadioButton=1
portUDPServer=0
mainFormTop=$window_top
mainFormLeft=$window_left
EOF
mkdir -m 700 "$scratch/xdg"
DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$scratch/xdg \
  "$scratch/tessavirel-server" > "$scratch/server.log" 2>&1 &
server_pid=$!

# The id of a viewable window whose name starts with $1.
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
sleep 0.5
export DISPLAY=$display
xdotool windowfocus --sync "$main_id" 2> /dev/null || xdotool windowfocus "$main_id"

# The geometry "X Y W H" of the viewable window named $1 (a menu takes its title).
geometry() {
  local id info
  id=$(viewable "$1") || return 1
  info=$(xwininfo -display "$display" -id "$id")
  get() { sed -n "s/^ *$1: *//p" <<< "$info"; }
  echo "$(get 'Absolute upper-left X') $(get 'Absolute upper-left Y') $(get Width) $(get Height)"
}
# The shares of box W H at X Y's two commonest colours in image $1: "FIRST SECOND".
top_two_shares() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -format %c histogram:info:- 2> /dev/null |
    awk -v all=$(($4 * $5)) '{ n = $1 + 0; if (n > a) { b = a; a = n } else if (n > b) b = n }
      END { if (all > 0) printf "%.3f %.3f\n", a / all, b / all }'
}
# Waits for the menu named $1 and checks its screenshot $2: the box in two colours but for
# its text and edges (the ground, and a highlighted row of a twelfth or more; with two items
# the row is half the box).
menu_shot() {
  local box deadline shares
  deadline=$(($(now_ms) + 5000))
  until box=$(geometry "$1"); do
    [ "$(now_ms)" -lt "$deadline" ] || { import -display "$display" -window root "$scratch/no-menu.png"; xwininfo -display "$display" -root -tree > "$scratch/tree.log"; fail "no menu '$1' within 5 s"; }
    sleep 0.1
  done
  sleep 0.3
  import -display "$display" -window root "$2" 2> "$scratch/import.log"
  # shellcheck disable=SC2086
  shares=$(top_two_shares "$2" $box)
  echo "menu '$1' at $box: commonest colours' shares $shares (kept as $2)"
  awk -v s="$shares" 'BEGIN { split(s, v, " "); exit !(v[1] + v[2] > 0.75 && v[2] > 0.08) }' ||
    fail "the screenshot of '$1' shows no menu with a highlighted item"
}

# --- "Send host A as": right-click host A's address field, down to the entry, open it ----
xdotool mousemove "$field_x" "$field_y" click 3
sleep 0.7
xdotool key Down Down Right
menu_shot 'Send host A as' "$as_shot"
xdotool key Down Return
sleep 0.5

# --- "Send from": its fourth entry; the system's choice is checked and highlighted -------
xdotool mousemove "$field_x" "$field_y" click 3
sleep 0.7
xdotool key Down Down Down Down Right
menu_shot 'Send from' "$from_shot"
xdotool key Escape Escape
sleep 0.3

# --- SIGTERM: the choice is saved, to run from the next start -------------------------------
kill -TERM "$server_pid"
deadline=$(($(now_ms) + 5000))
while kill -0 "$server_pid" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
server_pid=
grep -q '^ProtocolA=sACN' "$scratch/hosts.ini" ||
  fail "hosts.ini lacks ProtocolA=sACN after SIGTERM: $(tr -d '\r' < "$scratch/hosts.ini" | tr '\n' ' ')"
echo "saved: $(sed -n '/^\[Outputs\]/,$p' "$scratch/hosts.ini" | tr -d '\r' | tr '\n' ' ')"
echo "PASS"

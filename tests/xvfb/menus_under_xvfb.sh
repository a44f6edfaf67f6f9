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

. "$(dirname "$0")/xvfb_common.sh"
require_tools Xvfb xdpyinfo xwininfo import convert xdotool
as_shot=$artifacts/qt-send-as-menu.png
from_shot=$artifacts/qt-send-from-menu.png
begin_run menus "$artifacts/menus-under-xvfb-logs"
rm -f "$as_shot" "$from_shot"

start_xvfb 80 89 1280x1024x24 || fail "no Xvfb could be started on displays :80 to :89"

# --- The server: every host off, UDP, nothing sent ------------------------------------------
cat > "$scratch/hosts.ini" << EOF
[MainData]
TmrFriq=20
TCPRadioButton=0
UDPRadioButton=1
portUDPServer=0
mainFormTop=$window_top
mainFormLeft=$window_left
EOF
launch_server "$scratch"
await_main_window 10000
sleep 0.5
export DISPLAY=$display
focus_window "$main_id"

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
  local menu_id box shares
  if ! await_window menu_id "$1" 5000; then
    shoot "$scratch/no-menu.png"
    xwininfo -display "$display" -root -tree > "$scratch/tree.log"
    fail "no menu '$1' within 5 s"
  fi
  # A menu takes its title as its name.
  box=$(geometry "$menu_id")
  sleep 0.3
  shoot "$2"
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
wait_gone "$server_pid" 5000
server_pid=
grep -q '^ProtocolA=sACN' "$scratch/hosts.ini" ||
  fail "hosts.ini lacks ProtocolA=sACN after SIGTERM: $(tr -d '\r' < "$scratch/hosts.ini" | tr '\n' ' ')"
echo "saved: $(sed -n '/^\[Outputs\]/,$p' "$scratch/hosts.ini" | tr -d '\r' | tr '\n' ' ')"
echo "PASS"

# The harness the Xvfb scripts source: an X server of their own, the server's window found by
# its name, echoing hosts on a free port, screenshots, and every process stopped at the end.
#
# A script sets server_exe and artifacts, sources this file, calls require_tools and then
# begin_run NAME LOG_DIR; what it checks stays in the script. Set keep_going=1 before a
# failure is to let the script go on (fail then only records it).
# shellcheck shell=bash disable=SC2034,SC2154,SC2174  # variables shared with the sourcing scripts

# Where the test's hosts.ini puts the window (mainFormLeft, mainFormTop), and the middles of
# its controls there (the controls table): EditClientA..D's rows and logCheckBox.
window_left=40
window_top=30
field_x=$((window_left + 96))
field_y=$((window_top + 34))
row_y=($((window_top + 34)) $((window_top + 58)) $((window_top + 82)) $((window_top + 106)))
log_x=$((window_left + 157))
log_y=$((window_top + 130))
main_title='Tessavirel Server For 4096 Addrs '

display=
xvfb_pid='' server_pid='' publisher_pid='' flood_pid=''
host_pids=()
failed=0
keep_going=0
scratch=
log_copy=
# What is kept in LOG_DIR when the run failed: patterns below the scratch folder.
keep_on_failure=('*.log' '*.png' '*.txt' hosts.ini)
# Commands put before Xvfb and the server (e.g. a real-time priority); empty by default.
xvfb_launcher=()
server_launcher=()

# Exits 77 (skipped) when one of the tools is not installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup installs xvfb, x11-utils, imagemagick," \
        "xdotool and python3)"
      exit 77
    fi
  done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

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

# Stops the programs of one run (the server and what feeds it), not the X server.
stop_programs() {
  local pid
  stop_process "$flood_pid"; flood_pid=
  stop_process "$server_pid"; server_pid=
  stop_process "$publisher_pid"; publisher_pid=
  for pid in "${host_pids[@]}"; do stop_process "$pid"; done
  host_pids=()
}

stop_xvfb() { stop_process "$xvfb_pid"; xvfb_pid=; }

cleanup() {
  trap - EXIT INT TERM
  stop_programs
  stop_xvfb
  rm -f /dev/shm/Tessavirel3Dwiev /dev/shm/Tessavirel3Dwiev{2,3,4,5,6,7,8}
  if [ "$failed" -ne 0 ] && [ -n "$scratch" ]; then
    mkdir -p "$log_copy"
    local pattern
    # shellcheck disable=SC2086
    for pattern in "${keep_on_failure[@]}"; do cp "$scratch"/$pattern "$log_copy"/ 2> /dev/null; done
    echo "logs kept in $log_copy"
  fi
  [ -n "$scratch" ] && rm -rf "$scratch"
}

fail() {
  echo "FAIL: $*"
  failed=1
  [ "$keep_going" -eq 1 ] || exit 1
}

# The scratch folder tess-xvfb-NAME.* and the traps that clean up; LOG_DIR emptied for this run.
begin_run() {
  mkdir -p "$artifacts"
  log_copy=$2
  rm -rf "$log_copy"
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tess-xvfb-$1.XXXXXX")
  trap cleanup EXIT
  trap 'failed=1; exit 1' INT TERM
}

# An X server of our own on the first free display of FIRST to LAST, with one screen of
# SCREEN (WxHxDEPTH) and further Xvfb arguments: sets display and xvfb_pid; 1 when none came
# up (or setup_deadline, in ms, if set, passed).
#   start_xvfb FIRST LAST SCREEN [XVFB_ARG...]
start_xvfb() {
  local first=$1 last=$2 screen=$3 n deadline
  shift 3
  display=
  for n in $(seq "$first" "$last"); do
    [ -z "${setup_deadline:-}" ] || [ "$(now_ms)" -lt "$setup_deadline" ] || break
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    "${xvfb_launcher[@]}" Xvfb ":$n" -screen 0 "$screen" "$@" -nolisten tcp > "$scratch/xvfb-$n.log" 2>&1 &
    xvfb_pid=$!
    deadline=$(($(now_ms) + 5000))
    while kill -0 "$xvfb_pid" 2> /dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
      xdpyinfo -display ":$n" > /dev/null 2>&1 && { display=:$n; return 0; }
      sleep 0.1
    done
    stop_xvfb
  done
  return 1
}

# COUNT echoing hosts on 127.0.0.71.. at the first port of FIRST, FIRST+3, ... LAST that all
# can listen on, each with its log host-I.log and figures host-I.txt in the scratch folder:
# sets port and host_pids; 1 when no port served (or setup_deadline passed).
#   start_hosts HOST_EXE COUNT FIRST LAST
start_hosts() {
  local exe=$1 count=$2 candidate i ready deadline
  port=
  for candidate in $(seq "$3" 3 "$4"); do
    [ -z "${setup_deadline:-}" ] || [ "$(now_ms)" -lt "$setup_deadline" ] || break
    host_pids=()
    for i in $(seq "$count"); do
      "$exe" --proto tcp --listen "127.0.0.7$i" --port "$candidate" \
        --stats-file "$scratch/host-$i.txt" > "$scratch/host-$i.log" 2>&1 &
      host_pids+=($!)
    done
    ready=1
    for i in $(seq "$count"); do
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
      return 0
    fi
    for i in "${host_pids[@]}"; do stop_process "$i"; done
    host_pids=()
  done
  return 1
}

# The [MainData] lines of a TCP run at PORT (the UDP ports the two after it), ticks of 20 ms
# and the window at its place.
tcp_main_data() {
  cat << EOF
[MainData]
TmrFriq=20
Port=$1
portUDPClient=$(($1 + 1))
portUDPServer=$(($1 + 2))
TCPRadioButton=1
UDPRadioButton=0
mainFormTop=$window_top
mainFormLeft=$window_left
EOF
}

# The sections of hosts A, B, ... on 127.0.0.71, .72, ..., each enabled and sending the
# universe selection given for it.
#   host_sections SELECTION_A [SELECTION_B ...]
host_sections() {
  local letters=ABCD i
  echo "[Hosts]"
  for i in $(seq $#); do echo "EditClient${letters:i-1:1}=127.0.0.7$i"; done
  echo "[Universal]"
  for i in $(seq $#); do echo "ComboBox${letters:i-1:1}=${!i}"; done
  echo "[Sending]"
  for i in $(seq $#); do echo "CheckBox${letters:i-1:1}=1"; done
}

# The server copied into DIR and run there on the display with DIR/hosts.ini (written by the
# caller), its own runtime folder DIR/xdg and its output in DIR/server.log: sets server_pid.
#   launch_server DIR [SERVER_ARG...]
launch_server() {
  local dir=$1
  shift
  cp "$server_exe" "$dir/tessavirel-server"
  mkdir -p -m 700 "$dir/xdg"
  DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$dir/xdg \
    "${server_launcher[@]}" "$dir/tessavirel-server" "$@" > "$dir/server.log" 2>&1 &
  server_pid=$!
}

# The id of a viewable window whose name starts with $1 (the name, not WM_CLASS, which holds
# the title's words as well).
viewable() {
  local id
  id=$(xwininfo -display "$display" -root -tree 2> /dev/null |
    awk -v prefix="\"$1" 'index($0, $1 " " prefix) { print $1; exit }')
  [ -n "$id" ] && xwininfo -display "$display" -id "$id" 2> /dev/null |
    grep -q 'Map State: IsViewable' && echo "$id"
}

# Waits up to MS for a viewable window whose name starts with NAME and sets variable VAR to
# its id: 0 found, 1 the time ran out, 2 process PID (if given) ended first.
#   await_window VAR NAME MS [PID]
await_window() {
  local found deadline=$(($(now_ms) + $3))
  until found=$(viewable "$2"); do
    [ -z "${4:-}" ] || kill -0 "$4" 2> /dev/null || return 2
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  printf -v "$1" '%s' "$found"
}

# Waits up to MS for the server's main window (sets main_id); a failure, said with WHAT in
# front, when the server ends first or the time runs out.
#   await_main_window MS [WHAT]
await_main_window() {
  local what=${2:+$2: }
  main_id=
  await_window main_id "$main_title" "$1" "$server_pid"
  case $? in
    0) return 0 ;;
    2) fail "${what}the server ended during start-up" ;;
    *) fail "${what}no server window within $(($1 / 1000)) s" ;;
  esac
  return 1
}

# "X Y W H" of window $1 on the screen.
geometry() {
  xwininfo -display "$display" -id "$1" 2> /dev/null | awk -F': *' '
    /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
    /^ *Width/ { w = $2 } /^ *Height/ { h = $2 } END { print x, y, w, h }'
}

# Without a window manager nothing activates a window; Qt shows tooltips only over the
# active one.
focus_window() {
  DISPLAY=$display xdotool windowfocus --sync "$1" 2> /dev/null ||
    DISPLAY=$display xdotool windowfocus "$1"
}

# A screenshot of the whole screen into PNG; import's complaints in the scratch folder.
shoot() { import -display "$display" -window root "$1" 2> "$scratch/import.log"; }

# Host LETTER's monitor from its row's menu: right-click at X Y, the menu's first entry;
# TRIES times (Escape between) waiting up to WAIT_MS each. Sets monitor_id; 1 if none came.
#   open_monitor_at X Y LETTER [TRIES [WAIT_MS]]
open_monitor_at() {
  local x=$1 y=$2 letter=$3 tries=${4:-1} wait_ms=${5:-5000} try
  monitor_id=
  for try in $(seq "$tries"); do
    [ "$try" -gt 1 ] && DISPLAY=$display xdotool key Escape
    DISPLAY=$display xdotool mousemove "$x" "$y" click 3
    sleep 0.7
    DISPLAY=$display xdotool key Down Return
    await_window monitor_id "Monitor host $letter" "$wait_ms" && return 0
  done
  return 1
}

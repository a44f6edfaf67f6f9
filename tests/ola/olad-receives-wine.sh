#!/usr/bin/env bash
# The Windows program under Wine sends sACN unicast, sACN multicast and Art-Net to OLA's
# daemon: olad-receives.sh's checks (olad's values, Wireshark's decoding, the termination
# packets) with the Windows server and publisher run through wine, on an X server and in a
# Wine prefix of this namespace's own; the program is closed as its operator would (WM_CLOSE).
#
#   olad-receives-wine.sh SERVER_EXE PUBLISHER_EXE
#
# Exit 0 passed, 1 failed, 77 skipped (no Wine, Xvfb, olad, tshark or namespace).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
server=$1
publisher=$2
for tool in wine wineserver wineboot Xvfb xdpyinfo unshare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

if [ "${TESS_OLA_WINE_INSIDE:-}" != 1 ]; then
  # Everything below runs in network and process namespaces of its own (as in
  # olad-receives.sh, which then runs inside them): nothing it sends can leave, and Wine,
  # Xvfb and olad end with this script, however it ends.
  namespaces=(unshare --net --pid --fork --mount-proc --kill-child)
  if ! "${namespaces[@]}" true 2>/dev/null; then echo "SKIP: no network namespace"; exit 77; fi
  TESS_OLA_WINE_INSIDE=1 exec "${namespaces[@]}" "$0" "$@"
fi

scratch=$(mktemp -d /tmp/tess-ola-wine-XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

display=
for n in $(seq 90 99); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && { display=:$n; break; }
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done
[ -n "$display" ] || { echo "FAIL: no Xvfb on :90 to :99"; exit 1; }
export DISPLAY=$display WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 180 wineboot -i >/dev/null 2>&1 || { echo "FAIL: no Wine prefix"; exit 1; }
# The name the program puts into its sACN source name.
computer=$(timeout 60 wine cmd /c 'echo %COMPUTERNAME%' 2>/dev/null | tr -d '\r\n')

TESS_OLA_INSIDE=1 TESS_OLA_RUN=wine TESS_OLA_SETTLE=8 TESS_OLA_HOSTNAME=$computer \
  TESS_OLA_STOP="timeout 30 wine taskkill /im $(basename "$server")" \
  bash "$here/olad-receives.sh" "$server" "$publisher"

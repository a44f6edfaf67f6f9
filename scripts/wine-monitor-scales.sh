# Host A's monitor on the small screens laptops have, at 100, 125, 150 and 200 % scaling:
# sourced by scripts/wine-gui-test, whose prefix, Wine server, X server and functions it uses.
# Each run starts the program with LogPixels set in the prefix; the driver opens the monitor
# and checks that its outer rectangle lies inside the work area; a screenshot shows a row of
# 255 values each clear of its neighbours; then made shorter it scrolls to its last row
# (channel 512), whose values the screenshot shows whole at the bottom of the view.
# Screenshots: build-win/artifacts/scale-WxH-DPI-monitor.png and ...-scrolled.png.

# One run: the hosts, publisher and server started by `run NAME tcp 20 1,2,3,4 monitor-scale`.
monitor_scale() {
  local name=$1 dir=$2 ini=$3 shot result status x y w h vx vy vw vh rx ry rr rb
  driver monitor A >"$dir/monitor.txt" 2>&1 || { grep -v '^ok' "$dir/monitor.txt"; fail "$name: the monitor"; }
  driver monitor-fit A >"$dir/monitor-fit.txt" 2>&1 || { grep -v '^ok' "$dir/monitor-fit.txt"; fail "$name: the monitor's place"; }
  note "$name: $(grep -m1 'lies inside\|FAIL' "$dir/monitor-fit.txt" | sed 's/^ok: //'); $(grep -m1 'its cells' "$dir/monitor-fit.txt" | sed 's/^ok: //')"
  shot=$artifacts/$name-monitor.png
  import -display "$display" -window root "$shot" 2>/dev/null
  read -r _ x y w h < <(grep '^MONITORBOX' "$dir/monitor-fit.txt" | tr -d '\r')
  if [ -n "${h:-}" ]; then
    result=$("$shot_exe" row255 "$shot" "$x" "$y" "$w" "$h")
    status=$?
    note "$name: $(head -1 <<<"$result") ($name-monitor.png)"
    [ "$status" -eq 0 ] || { echo "$result"; fail "$name: the row of 255 values"; }
  fi
  driver monitor-scroll A >"$dir/monitor-scroll.txt" 2>&1 || { grep -v '^ok' "$dir/monitor-scroll.txt"; fail "$name: the monitor scrolled"; }
  note "$name: $(grep -m1 'made ' "$dir/monitor-scroll.txt" | sed 's/^ok: //'); $(grep -m1 'channel 512' "$dir/monitor-scroll.txt" | sed 's/^ok: //')"
  shot=$artifacts/$name-scrolled.png
  import -display "$display" -window root "$shot" 2>/dev/null
  read -r _ vx vy vw vh < <(grep '^VIEWBOX' "$dir/monitor-scroll.txt" | tr -d '\r')
  if [ -n "${vh:-}" ]; then
    result=$("$shot_exe" row255 "$shot" "$vx" "$vy" "$vw" "$vh" last)
    status=$?
    read -r _ rx ry rr rb < <(grep '^ROW' <<<"$result")
    note "$name: scrolled: $(head -1 <<<"$result") ($name-scrolled.png)"
    [ "$status" -eq 0 ] || fail "$name: the scrolled grid's last row of 255 values"
    # The grid's last row whole at the view's bottom.
    [ -n "${rb:-}" ] && [ "$rb" -ge $((vy + vh - 2)) ] && [ "$rb" -le $((vy + vh)) ] ||
      fail "$name: the last row ends at ${rb:-none}, the view at $((vy + vh))"
  fi
  driver close "$ini" "closed $name" >"$dir/close.txt" 2>&1 || { cat "$dir/close.txt"; fail "$name: WM_CLOSE"; }
}

# The screen sizes, each with the four scalings (LogPixels in the prefix, one Wine server per
# screen); the X server is started anew at the size, the prefix kept.
monitor_scales() {
  local size dpi first=1 began=$SECONDS
  for size in 1024x768 1366x768; do
    if [ "$first" -eq 0 ] || [ "$(xdpyinfo -display "$display" | sed -n 's/^ *dimensions: *\([0-9x]*\) .*/\1/p')" != "$size" ]; then
      wineserver -k >/dev/null 2>&1
      stop_process "$xvfb_pid"
      "${nice_cmd[@]}" Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$runs/xvfb-$size.log" 2>&1 &
      xvfb_pid=$!
      for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
      "${priority_cmd[@]}" wineserver -p
      # A new Wine server reads the prefix's registry anew: Wine's default X11 driver again.
      default_x11_driver
    fi
    first=0
    for dpi in 96 120 144 192; do
      wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
      run "scale-$size-$dpi" tcp 20 1,2,3,4 monitor-scale
    done
  done
  wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
  note "monitor scales: 8 runs in $((SECONDS - began)) s"
}

# Inside the demo's namespaces: prepare the root, start the controller, print
# where to look, and stop everything at the end (or after the given seconds).
set -euo pipefail
root=$1 bin=$2 top=$3 mode=$4 seconds=$5
ip link set lo up
export KORVEX_ROOT="$root"
export KORVEX_BOARD="$root/etc/demo.board"
start_time=$SECONDS

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$bin/segmake" -r >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 0' INT TERM

start() { # name command...: a background program, its output under tmp/
  local name=$1; shift
  "$@" >"$root/tmp/$name.out" 2>&1 &
  pids+=($!)
  echo "started $name"
}
# Time left of --for (a large number without it).
left() { if [ -n "$seconds" ]; then echo $((seconds - (SECONDS - start_time))); else echo 999999; fi; }
# wait_for SECONDS COMMAND...: polls the command until it succeeds; 1 on timeout.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    [ "$(left)" -le 0 ] && return 1
    sleep 0.2
  done
}
cfg() { "$bin/confdb" "$@"; }

"$bin/segmake"
cfg init
if [ "$mode" = configured ]; then
  cfg import "$top/scripts/demo-configured.conf"
else
  cfg import "$top/scripts/demo-installer.conf"
  # The other unit's page: a temperature that moves a little every few seconds.
  (
    t=1250
    while true; do
      printf '<?xml version="1.0"?>\n<data><temp>%d.%02d</temp></data>\n' $((t / 100)) $((t % 100)) >"$root/srv/outside.part"
      mv "$root/srv/outside.part" "$root/srv/outside.xml"
      t=$(((t - 1000 + 25) % 500 + 1000))
      sleep 3
    done
  ) &
  pids+=($!)
  start http python3 -m http.server 8080 --bind 127.0.0.1 --directory "$root/srv"
  start fetchad "$bin/fetchad"
fi
start konfad "$bin/konfad"
# simad serves the board file's serial peers: the LCD module answers on a
# pseudo-terminal linked as dev/ttyS2. panad owns that port and starts before
# tessad, whose panpost lines it shows; the display's two lines are in the
# board's state file.
start simad "$bin/simad"
if wait_for 10 test -L "$root/dev/ttyS2"; then
  start panad "$bin/panad"
else
  echo "the LCD module did not come up (see $root/tmp/simad.out); no panad" >&2
fi
start tessad "$bin/tessad"

if [ "$mode" = installer ]; then
  started() { grep -q "tessad V .* started" "$root/www/reports/tessad.log" 2>/dev/null; }
  scanned() { tail -c 20 "$root/www/reports/portscan.log" 2>/dev/null | grep -q "Port Scan finished."; }
  if wait_for 30 started; then
    # Start-up clears the command flag, so the scan is asked for afterwards.
    cfg set /control/sensors_i2c/flag_command 1
    echo "bus scan with full erase and auto-add running (report: $root/www/reports/portscan.log)"
    if wait_for 60 scanned; then
      echo "bus scan: $(grep -c '\*\*\* FOUND' "$root/www/reports/portscan.log" || true) devices found"
      # The remote page feeds the next free logical sensor.
      n=$(cfg get /control/sensors_logical/max_sensors)
      cfg set "/control/sensors_logical/sensor$n/function" 1
      cfg set "/control/sensors_logical/sensor$n/name" "Outside (remote page)"
      cfg set /control/sensors_logical/max_sensors $((n + 1))
      cfg set /control/sensors_remote/page0/sensor0/target "$n"
      cfg set /control/sensors_remote/reload_counter 2
      cfg set /control/sensors_i2c/flag_logicalsettings 1
      echo "remote page http://127.0.0.1:8080/outside.xml feeds logical sensor $n"
    fi
  fi
fi

echo "demo root:      $root"
echo "configuration:  $root/etc/korvexenv/config.s3db (KORVEX_ROOT=$root $bin/confdb dump)"
echo "live database:  $root/tmp/var.s3db (sqlite3 $root/tmp/var.s3db 'select * from sensors')"
echo "XML and graphs: $root/tmp/xml/ $root/tmp/svg/ (graphs after each history interval)"
echo "LCD:            the serial lcd lines of $KORVEX_BOARD.state (watch grep lcd $KORVEX_BOARD.state)"
echo "logs:           $root/www/reports/"
echo "board file:     $KORVEX_BOARD (edit it while running; outputs in $KORVEX_BOARD.state)"
if [ -n "$seconds" ]; then
  rest=$(left)
  [ "$rest" -gt 0 ] && sleep "$rest"
  echo "demo: stopping after $seconds s; the LCD shows:"
  sed -n 's/^serial lcd [^ ]* line[01] /  /p' "$KORVEX_BOARD.state" 2>/dev/null || true
else
  echo "running; Ctrl-C stops"
  while true; do sleep 3600; done
fi

# The whole controller on the simulated board, shared by scripts/demo and
# scripts/soak. Sourced; defines controller_root and controller_start.

# controller_root ROOT BIN MODE: a fresh root with the programs of BIN and the
# board of MODE (installer or configured).
controller_root() {
  local root=$1 bin=$2 mode=$3 p board
  rm -rf "$root"
  mkdir -p "$root"/{etc/korvexenv,tmp,www/reports,dev,usr/sbin,var/run,srv}
  : >"$root/dev/console"
  for p in "$bin"/*; do ln -s "$p" "$root/usr/sbin/$(basename "$p")"; done
  # The installer's scan runs on a board without the chips a scan takes for
  # others (sim/boards/installer.board); the configured demo has every chip.
  if [ "$mode" = installer ]; then board=installer.board; else board=demo.board; fi
  cp "$top/sim/boards/$board" "$root/etc/demo.board"
}

# controller_start, inside the controller's namespaces: starts everything.
# Expects root, bin, top, mode and seconds (a limit for the start-up's waits,
# or empty). Every program it starts is in pids; the controller's own
# programs are also in procs as NAME:PID. Everything stops on exit.
pids=() procs=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  "$bin/segmake" -r >/dev/null 2>&1 || true
}

start() { # name command...: a background program, its output under tmp/
  local name=$1; shift
  "$@" >"$root/tmp/$name.out" 2>&1 &
  pids+=($!)
  [ "$name" = http ] || procs+=("$name:$!")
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

controller_start() {
  trap cleanup EXIT
  trap 'exit 0' INT TERM
  ip link set lo up
  export KORVEX_ROOT="$root"
  export KORVEX_BOARD="$root/etc/demo.board"
  start_time=$SECONDS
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
}

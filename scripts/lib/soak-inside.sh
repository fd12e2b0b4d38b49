# Inside the soak's namespaces: start the controller, keep it busy, sample
# its processes for the given seconds, stop it and judge every process.
set -euo pipefail
root=$1 bin=$2 top=$3 run=$4 seconds=$5
mode=installer
. "$top/scripts/lib/controller.sh"
controller_start
trap 'exit 130' INT TERM
[ "${#procs[@]}" -gt 0 ] || { echo "soak: nothing started" >&2; exit 1; }
grep -q "Port Scan finished." "$root/www/reports/portscan.log" 2>/dev/null ||
  { echo "soak: the start-up's bus scan did not finish" >&2; exit 1; }

# Activity on the busy paths while sampling: panpost lines every 5 s, the
# board's readings changed every 15 s (written beside the file and renamed
# over it, as an editor does), the logical settings reloaded every minute;
# the remote page changes every 3 s and fetchad fetches it.
board=$KORVEX_BOARD
(
  i=0
  while true; do
    sleep 1
    i=$((i + 1))
    if [ $((i % 5)) = 0 ]; then
      "$bin/panpost" $((i / 5 % 2)) "soak $i s" >/dev/null 2>&1 || true
    fi
    if [ $((i % 15)) = 0 ]; then
      k=$((i / 15 % 40))
      sed -e "s/^\(chip lm92 bus=0 addr=3 temp=\)[0-9.]*/\1$((15 + k / 2)).$((k % 2 * 5))/" \
        -e "s/^\(chip sht71 .* hum=\)[0-9.]*/\1$((30 + k))/" \
        -e "s/^\(chip qm223 bus=0 count=\)[0-9]*/\1$((123456 + i))/" \
        -e "s/^\(chip lm75 bus=2 addr=0 temp=\)[0-9.]*/\1$((10 + k)).25/" "$board" >"$board.soak"
      mv "$board.soak" "$board"
    fi
    if [ $((i % 60)) = 0 ]; then
      "$bin/confdb" set /control/sensors_i2c/flag_logicalsettings 1 >/dev/null 2>&1 || true
    fi
  done
) &
pids+=($!)
activity=$!

echo "soak: sampling ${procs[*]} for $seconds s into $run/samples.csv"
python3 "$top/scripts/lib/soak.py" sample "$run" "$seconds" "${procs[@]}"
kill "$activity" 2>/dev/null || true

# Stop the controller's programs one by one and keep how each ended; a
# sanitizer's leak check runs as a program exits.
echo "name,pid,status" >"$run/stop.csv"
for np in "${procs[@]}"; do
  p=${np##*:}
  kill "$p" 2>/dev/null || true
  status=0
  wait "$p" 2>/dev/null || status=$?
  echo "${np%%:*},$p,$status" >>"$run/stop.csv"
done
cp "$root/www/reports/"*.log "$run/" 2>/dev/null || true
python3 "$top/scripts/lib/soak.py" verdict "$run"

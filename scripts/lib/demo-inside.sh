# Inside the demo's namespaces: start the controller, print where to look,
# and stop everything at the end (or after the given seconds).
set -euo pipefail
root=$1 bin=$2 top=$3 mode=$4 seconds=$5
. "$top/scripts/lib/controller.sh"
controller_start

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

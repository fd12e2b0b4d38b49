# Inside the demo's namespaces: prepare the root, start what the suite has,
# print where to look, and stop everything at the end.
set -euo pipefail
root=$1 bin=$2 top=$3 seconds=$4
ip link set lo up
export KORVEX_ROOT="$root"
[ -f "$root/etc/demo.board" ] && export KORVEX_BOARD="$root/etc/demo.board"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -x "$bin/segmake" ] && "$bin/segmake" -r >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 0' INT TERM

start() { # name args...: start a daemon when it has been built
  local name=$1; shift
  [ -x "$bin/$name" ] || return 0
  "$bin/$name" "$@" >"$root/tmp/$name.out" 2>&1 &
  pids+=($!)
  echo "started $name (log: $root/tmp/$name.out)"
}

[ -x "$bin/segmake" ] && "$bin/segmake"
if [ -x "$bin/confdb" ]; then
  "$bin/confdb" init
  [ -f "$top/scripts/demo.conf" ] && "$bin/confdb" import "$top/scripts/demo.conf"
fi

start konfad
start tessad

echo "demo root:      $root"
echo "configuration:  $root/etc/korvexenv/config.s3db (build/release/bin/confdb dump, with KORVEX_ROOT=$root)"
echo "live database:  $root/tmp/var.s3db"
echo "logs:           $root/www/reports/"
[ -n "${KORVEX_BOARD:-}" ] && echo "board file:     $KORVEX_BOARD (edit it while running; outputs in $KORVEX_BOARD.state)"
if [ -n "$seconds" ]; then
  sleep "$seconds"
  echo "demo: stopping after $seconds s"
else
  echo "running; Ctrl-C stops"
  while true; do sleep 3600; done
fi
